// How an enumeration calls the library: the first call as it always was, one more with
// the size the library asks for, and nothing beyond that.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ras/record_buffer.h"

namespace {

// One call as the library saw it.
struct Call {
  std::uint32_t byteCount;
  std::uint32_t firstDwSize;
  bool operator==(const Call&) const = default;
};

void PrintTo(const Call& call, std::ostream* os) {
  *os << "{" << call.byteCount << " bytes, dwSize " << call.firstDwSize << "}";
}

// A library that answers each call from a script: the result and the byte count it
// writes back; on success it writes every byte of the buffer it was told of (so a buffer
// shorter than its stated size shows under AddressSanitizer), fills `records` records,
// each carrying its number, and reports `overstated` more than it filled.
struct Answer {
  std::uint32_t result;
  std::uint32_t byteCount;
  std::uint32_t records = 0;
  std::uint32_t overstated = 0;
};

struct Case {
  const char* label;
  std::vector<Answer> answers;
  bool filled;
  std::vector<std::uint32_t> calledWith;  // byte counts of the calls, in order
  std::size_t recordsRead;
};

template <typename Record>
void RunCase(const Case& c) {
  SCOPED_TRACE(c.label);
  TRecordBuffer<Record> buffer;
  std::vector<Call> calls;
  const bool filled = buffer.Fill(
      [&](Record* records, std::uint32_t* byteCount, std::uint32_t* count) -> std::uint32_t {
        const Answer& answer = c.answers.at(calls.size());
        calls.push_back({*byteCount, records[0].dwSize});
        // Every call gets a zeroed buffer, apart from the first record's size.
        const auto* bytes = reinterpret_cast<const unsigned char*>(records);
        EXPECT_EQ(std::count(bytes + sizeof records[0].dwSize, bytes + *byteCount, 0),
                  static_cast<std::ptrdiff_t>(*byteCount - sizeof records[0].dwSize))
            << "call " << calls.size();
        if (answer.result == RAS_SUCCESS) {
          EXPECT_LE(answer.records * sizeof(Record), *byteCount) << "the buffer holds them";
          std::memset(static_cast<void*>(records), 0xA5, *byteCount);
          for (std::uint32_t i = 0; i < answer.records; ++i) {
            records[i].dwSize = i;  // written to the last byte the buffer must hold
          }
        }
        *byteCount = answer.byteCount;
        *count = answer.records + answer.overstated;
        return answer.result;
      });
  EXPECT_EQ(filled, c.filled);
  std::vector<Call> expected;
  for (std::uint32_t byteCount : c.calledWith) expected.push_back({byteCount, sizeof(Record)});
  EXPECT_EQ(calls, expected);
  if (!filled) return;
  ASSERT_EQ(buffer.Filled().size(), c.recordsRead);
  for (std::size_t i = 0; i < c.recordsRead; ++i) EXPECT_EQ(buffer.Filled()[i].dwSize, i);
}

template <typename Record>
std::vector<Case> Cases() {
  constexpr std::uint32_t size = sizeof(Record);
  constexpr std::uint32_t first = 100 * size;
  return {
      {"no records", {{RAS_SUCCESS, 0, 0}}, true, {first}, 0},
      {"a full first buffer", {{RAS_SUCCESS, first, 100}}, true, {first}, 100},
      {"one record beyond it",
       {{ERROR_BUFFER_TOO_SMALL, 101 * size, 101}, {RAS_SUCCESS, 101 * size, 101}},
       true,
       {first, 101 * size},
       101},
      {"5000 records",
       {{ERROR_BUFFER_TOO_SMALL, 5000 * size, 5000}, {RAS_SUCCESS, 5000 * size, 5000}},
       true,
       {first, 5000 * size},
       5000},
      {"a size that is not a whole number of records",
       {{ERROR_BUFFER_TOO_SMALL, 101 * size + 1, 101}, {RAS_SUCCESS, 101 * size, 101}},
       true,
       {first, 101 * size + 1},
       101},
      {"too small twice: no third call",
       {{ERROR_BUFFER_TOO_SMALL, 101 * size, 101}, {ERROR_BUFFER_TOO_SMALL, 102 * size, 102}},
       false,
       {first, 101 * size},
       0},
      {"too small without a larger size",
       {{ERROR_BUFFER_TOO_SMALL, first, 100}},
       false,
       {first},
       0},
      {"beyond the largest buffer",
       {{ERROR_BUFFER_TOO_SMALL, kLargestRecordBuffer + 1, 0}},
       false,
       {first},
       0},
      {"another error", {{ERROR_CANNOT_OPEN_PHONEBOOK, first, 0}}, false, {first}, 0},
      {"a count beyond the buffer reads the buffer only",
       {{RAS_SUCCESS, first, 100, 50}},
       true,
       {first},
       100},
  };
}

TEST(RecordBuffer, EntryNameEnumerations) {
  // The first call is the one the library always saw: 100 records, 26400 bytes on the
  // 32-bit program.
  for (const Case& c : Cases<RASENTRYNAMEA>()) RunCase<RASENTRYNAMEA>(c);
}

TEST(RecordBuffer, ConnectionEnumerations) {
  for (const Case& c : Cases<RASCONNA>()) RunCase<RASCONNA>(c);
}

TEST(RecordBuffer, TheLargestBufferIsStillOffered) {
  TRecordBuffer<RASENTRYNAMEA> buffer;
  std::vector<std::uint32_t> byteCounts;
  EXPECT_TRUE(buffer.Fill([&](RASENTRYNAMEA*, std::uint32_t* byteCount, std::uint32_t* count) {
    byteCounts.push_back(*byteCount);
    *count = 0;
    if (byteCounts.size() > 1) return RAS_SUCCESS;
    *byteCount = kLargestRecordBuffer;
    return ERROR_BUFFER_TOO_SMALL;
  }));
  EXPECT_EQ(byteCounts,
            (std::vector<std::uint32_t>{100 * sizeof(RASENTRYNAMEA), kLargestRecordBuffer}));
}

}  // namespace
