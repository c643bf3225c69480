// The record buffer of one enumeration of the Remote Access library (entries or
// connections), and the enumeration itself.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "ras/rasapi.h"

// The first call offers this many records, as the library has always seen it.
inline constexpr std::size_t kFirstBufferRecords = 100;
// The largest buffer a second call may ask for; a larger answer is taken for a fault.
inline constexpr std::uint32_t kLargestRecordBuffer = 64u << 20;

template <typename Record>
class TRecordBuffer {
 public:
  TRecordBuffer() { Offer(kFirstBufferRecords * sizeof(Record)); }

  // Calls enumerate(records, &byteCount, &recordCount). When the library answers that
  // the buffer is too small and names a larger byte count within kLargestRecordBuffer,
  // calls it once more with a buffer of exactly that size, so that every record is read.
  // True when a call succeeded.
  template <typename Enumerate>
  bool Fill(Enumerate enumerate) {
    const std::uint32_t offered = byteCount_;
    std::uint32_t result = enumerate(records_.data(), &byteCount_, &recordCount_);
    if (result == ERROR_BUFFER_TOO_SMALL && byteCount_ > offered &&
        byteCount_ <= kLargestRecordBuffer) {
      Offer(byteCount_);
      result = enumerate(records_.data(), &byteCount_, &recordCount_);
    }
    return result == RAS_SUCCESS;
  }

  // The records the last successful call reported, never beyond the buffer.
  std::span<const Record> Filled() const {
    return std::span<const Record>(records_).first(
        std::min<std::size_t>(recordCount_, records_.size()));
  }

 private:
  // A fresh zeroed buffer that holds byteCount bytes; only the first record's dwSize is set.
  void Offer(std::uint32_t byteCount) {
    records_.assign((byteCount + sizeof(Record) - 1) / sizeof(Record), Record{});
    records_[0].dwSize = sizeof(Record);
    byteCount_ = byteCount;
    recordCount_ = 0;
  }

  std::vector<Record> records_;
  std::uint32_t byteCount_ = 0;
  std::uint32_t recordCount_ = 0;
};
