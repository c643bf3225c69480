// Why a call of the seam failed: a kind that both backends report alike, so that callers
// and tests can tell a held file from a missing folder, and the system's own code the
// kind was read from (errno on POSIX, GetLastError() on Windows), so that nothing of the
// reason is lost. Each backend maps its codes (platform/posix/posix_util.h,
// platform/win32/wide_win32.h).
// Backends implement: nothing; neutral, header only.
#pragma once

#include <concepts>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace plat {

enum class FailureKind {
  kNotFound,      // no such file, folder or library
  kAccessDenied,  // refused by rights or by the file's attributes (read-only, hidden,
                  // system), or the path names a folder
  kInUse,         // another opener holds the file
  kBadName,       // the path names no file at all (a NUL, an unpaired surrogate)
  kNoSpace,       // the disk or the quota is full
  kInjected,      // a fault a test armed (platform/test_seams.h)
  kOther,         // anything else: the system's code tells
};

struct Failure {
  FailureKind kind = FailureKind::kOther;
  // The system's code; 0 where no call of the system failed (an injected fault).
  int systemCode = 0;
  friend bool operator==(const Failure&, const Failure&) = default;
};

namespace failure_detail {
struct KindText {
  const char* name;    // as the code spells it
  const char* phrase;  // for a message
};
// In the order of FailureKind.
inline constexpr KindText kKindTexts[] = {
    {"kNotFound", "not found"},
    {"kAccessDenied", "access denied"},
    {"kInUse", "in use by another opener"},
    {"kBadName", "not a valid name"},
    {"kNoSpace", "no space left"},
    {"kInjected", "a fault armed by a test"},
    {"kOther", "failed"},
};
static_assert(std::size(kKindTexts) == static_cast<std::size_t>(FailureKind::kOther) + 1);
}  // namespace failure_detail

// The kind's name as the code spells it ("kInUse"), for test output.
constexpr const char* FailureKindName(FailureKind kind) {
  return failure_detail::kKindTexts[static_cast<std::size_t>(kind)].name;
}

// "in use by another opener (system code 32)", for a message.
inline std::string DescribeFailure(const Failure& failure) {
  return std::string(failure_detail::kKindTexts[static_cast<std::size_t>(failure.kind)].phrase) +
         " (system code " + std::to_string(failure.systemCode) + ")";
}

// A value, or the failure that kept it from being made.
template <typename T>
class [[nodiscard]] Result {
 public:
  // The value itself, nothing that merely converts to it: Result<std::size_t> must not
  // take -1 without a word. Another type is converted by the caller, explicitly.
  template <typename U>
  requires std::same_as<std::remove_cvref_t<U>, T> Result(U&& value)
      : state_(std::in_place_index<0>, std::forward<U>(value)) {}
  Result(Failure failure) : state_(std::in_place_index<1>, failure) {}

  bool has_value() const { return state_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  // The value; only when there is one.
  T& operator*() & { return std::get<0>(state_); }
  const T& operator*() const& { return std::get<0>(state_); }
  T&& operator*() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &std::get<0>(state_); }
  const T* operator->() const { return &std::get<0>(state_); }

  // The failure; only when there is no value.
  const Failure& error() const { return std::get<1>(state_); }

  // Whether there is a value and it equals this one.
  friend bool operator==(const Result& result, const T& value) {
    return result.has_value() && *result == value;
  }

 private:
  std::variant<T, Failure> state_;
};

// Success, or the failure of a call that makes no value.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Failure failure) : failure_(failure) {}

  bool ok() const { return !failure_.has_value(); }
  explicit operator bool() const { return ok(); }
  // The failure; only when there is one.
  const Failure& error() const { return *failure_; }

 private:
  std::optional<Failure> failure_;
};

}  // namespace plat
