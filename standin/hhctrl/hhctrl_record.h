// What the stand-in HTML Help library records of each HtmlHelpW call, and the extra
// entry points through which tests read the record.
#pragma once

#include <cstddef>
#include <cstdint>

struct TStandInHelpCall {
  void* Owner;
  const char16_t* File;  // null when the call passed no file name
  std::uint32_t Command;
  std::uintptr_t Data;
};

// Entry points beside HtmlHelpW, resolved by name.
inline constexpr const char* kStandInHelpCallCount = "StandInHelpCallCount";
inline constexpr const char* kStandInHelpCallAt = "StandInHelpCallAt";
using TStandInHelpCallCount = std::size_t (*)();
// The index-th call, in order; null when there is none.
using TStandInHelpCallAt = const TStandInHelpCall* (*)(std::size_t index);
