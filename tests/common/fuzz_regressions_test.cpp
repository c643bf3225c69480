// Inputs the fuzz targets found, kept as unit cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "common/mytool.h"

namespace {

// The lines below begin with a quoted path, so the program path given never matters.
constexpr std::u16string_view kProgram = u"C:\\raviriz32.exe";

struct JoinedFormCase {
  const char* what;
  std::u16string line;
  std::u16string lineAfter;
};

class SwitchCutJoinsANewForm : public testing::TestWithParam<JoinedFormCase> {};

// Cutting one form can join the text around it into another form of the same switch;
// every such form is cut too, so a second search finds nothing more.
TEST_P(SwitchCutJoinsANewForm, SecondSearchFindsNothingMore) {
  SCOPED_TRACE(GetParam().what);
  std::u16string line = GetParam().line;
  EXPECT_TRUE(HasSwitch(line, u"/x", kProgram));
  EXPECT_EQ(line, GetParam().lineAfter);
  EXPECT_FALSE(HasSwitch(line, u"/x", kProgram));
  EXPECT_EQ(line, GetParam().lineAfter);
}

const JoinedFormCase kJoinedFormCases[] = {
    {"slash cut leaves a dash form", uR"("p" -/x x end)", uR"("p" end)"},
    {"dash cut leaves a slash form", uR"("p" /-x x end)", uR"("p" end)"},
    {"two rounds of joining", uR"("p" -/-x x x end)", uR"("p" end)"},
    {"joined form inside a longer word", uR"("p" a-/X x "v")", uR"("p" a"v")"},
};

INSTANTIATE_TEST_SUITE_P(Cases, SwitchCutJoinsANewForm, testing::ValuesIn(kJoinedFormCases),
                         [](const testing::TestParamInfo<JoinedFormCase>& info) {
                           std::string name = info.param.what;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

}  // namespace
