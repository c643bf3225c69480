// Phone books the fuzz target found, kept as unit cases.
#include <gtest/gtest.h>

#include "standin/rasapi32/phonebook.h"

namespace {

using standin::DialBehaviour;
using standin::ParsePhoneBook;

struct LaterDialCase {
  const char* what;
  const char* book;
  DialBehaviour dial;
  std::uint32_t errorCode;
};

class LaterDialLine : public testing::TestWithParam<LaterDialCase> {};

// The last usable Dial line decides, and no error code of an earlier one survives it.
TEST_P(LaterDialLine, ReplacesTheBehaviourAndItsCode) {
  SCOPED_TRACE(GetParam().what);
  auto book = ParsePhoneBook(GetParam().book);
  ASSERT_EQ(book.size(), 1u);
  EXPECT_EQ(book[0].dial, GetParam().dial);
  EXPECT_EQ(book[0].errorCode, GetParam().errorCode);
}

const LaterDialCase kLaterDialCases[] = {
    {"refuse then auth", "[A]\nDial=refuse 7\nDial=auth\n", DialBehaviour::kAuth, 0},
    {"error then connect", "[A]\nDial=error 678\nDial=connect\n", DialBehaviour::kConnect, 0},
    {"error then refuse", "[A]\nDial=error 678\nDial=refuse 5\n", DialBehaviour::kRefuse, 5},
    {"unusable line keeps the last usable", "[A]\nDial=error 678\nDial=refuse 0\n",
     DialBehaviour::kError, 678},
};

INSTANTIATE_TEST_SUITE_P(Cases, LaterDialLine, testing::ValuesIn(kLaterDialCases));

}  // namespace
