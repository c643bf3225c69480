// Result<T> takes only a T (or a failure): anything that merely converts to T is the
// caller's to convert, explicitly, so that Result<std::size_t> never takes -1 unseen.
#include "platform/failure.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <type_traits>

namespace {

// The virtual destructor lets the test below delete a Derived through a std::unique_ptr<Base>.
struct Base {
  virtual ~Base() = default;
};
struct Derived : Base {};

using plat::Result;

static_assert(std::is_convertible_v<std::size_t, Result<std::size_t>>);
static_assert(std::is_convertible_v<const std::size_t&, Result<std::size_t>>);
static_assert(std::is_convertible_v<plat::Failure, Result<std::size_t>>);
// Asking for constructibility refuses more than asking for convertibility: it rules out an
// explicit Result<std::size_t>(-1) as well as an implicit conversion.
static_assert(!std::is_constructible_v<Result<std::size_t>, int>);
static_assert(!std::is_constructible_v<Result<std::size_t>, long>);
static_assert(!std::is_constructible_v<Result<std::size_t>, bool>);
static_assert(!std::is_constructible_v<Result<std::string>, const char*>);
// std::unique_ptr<Derived> converts to std::unique_ptr<Base> by itself, so the refusal comes from
// Result.
static_assert(!std::is_constructible_v<Result<std::unique_ptr<Base>>, std::unique_ptr<Derived>>);
static_assert(std::is_constructible_v<Result<std::unique_ptr<Base>>, std::unique_ptr<Base>>);

TEST(Result, HoldsTheValueOrTheFailureItWasGiven) {
  // A plain 7 is an int, which the assertions above refuse, hence the std::size_t.
  const Result<std::size_t> value = std::size_t{7};
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(*value, 7u);
  const Result<std::size_t> failed = plat::Failure{plat::FailureKind::kNoSpace, 28};
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), (plat::Failure{plat::FailureKind::kNoSpace, 28}));
  // The inner std::unique_ptr<Base> does the conversion from Derived before Result sees the value.
  const Result<std::unique_ptr<Base>> converted =
      std::unique_ptr<Base>(std::make_unique<Derived>());  // converted explicitly
  EXPECT_NE(converted->get(), nullptr);
}

}  // namespace
