// The library side of the record exchange: what an implementation of the Remote Access
// entry points (a stand-in or a real one) does with the caller's records, as the
// platform's library does it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "ras/rasapi.h"

// What an entry point answers when something inside it throws (in practice: memory),
// ERROR_NOT_ENOUGH_MEMORY.
inline constexpr std::uint32_t kRasErrorNotEnoughMemory = 8;

// Runs an entry point's body; an exception never crosses into the caller.
template <typename Body>
std::uint32_t GuardedEntryPoint(Body body) noexcept {
  try {
    return body();
  } catch (...) {
    return kRasErrorNotEnoughMemory;
  }
}

// Fills a record's text field and zeroes the rest of it. Callers pass texts that fit; the
// bound only keeps a fault from overrunning the field.
template <std::size_t FieldSize>
void SetRecordField(char (&field)[FieldSize], std::string_view text) {
  const std::size_t length = std::min(text.size(), FieldSize - 1);
  std::copy_n(text.data(), length, field);  // an empty text may have no data at all
  std::memset(field + length, 0, FieldSize - length);
}

// Fills a caller's record array after the checks every enumeration makes: the first
// record's dwSize, then room for every record (else 603 with the needed byte count and
// the record count written back).
template <typename Record, typename Item, typename Fill>
std::uint32_t FillRecords(Record* records, std::uint32_t* byteCount, std::uint32_t* count,
                          const std::vector<Item>& items, Fill fill) {
  if (!byteCount || !count) return kRasErrorInvalidParameter;
  if (records && records->dwSize != sizeof(Record)) return ERROR_INVALID_SIZE;
  const std::uint64_t needed = std::uint64_t{sizeof(Record)} * items.size();
  const std::uint32_t offered = *byteCount;
  *byteCount = static_cast<std::uint32_t>(needed);
  *count = static_cast<std::uint32_t>(items.size());
  if (!records || offered < needed) return ERROR_BUFFER_TOO_SMALL;
  for (std::size_t i = 0; i < items.size(); ++i) {
    records[i].dwSize = sizeof(Record);
    fill(records[i], items[i]);
  }
  return RAS_SUCCESS;
}
