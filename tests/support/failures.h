// The failure kind of a seam call's answer, for assertions that say why a call failed
// (`EXPECT_EQ(KindOf(ExclusiveFile::CreateAlways(path)), FailureKind::kInUse)`): nothing
// when the call succeeded, so that a success fails the assertion rather than the test.
// RaisedKind does the same for an exception that keeps the failure.
#pragma once

#include <optional>

#include "platform/failure.h"

namespace test_support {

template <typename T>
std::optional<plat::FailureKind> KindOf(const plat::Result<T>& result) {
  if (result) return std::nullopt;
  return result.error().kind;
}

inline std::optional<plat::FailureKind> KindOf(const plat::Status& status) {
  if (status) return std::nullopt;
  return status.error().kind;
}

// The failure kind that the exception of type Error (one that keeps a Failure()) raised
// by the action carries; nothing when the action raises none.
template <typename Error, typename Action>
std::optional<plat::FailureKind> RaisedKind(Action action) {
  try {
    action();
  } catch (const Error& error) {
    return error.Failure().kind;
  }
  return std::nullopt;
}

}  // namespace test_support
