// One million appends and one text of the result: the string list against a vector of
// strings joined with CR LF, side by side in one run.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "result/QxAnsiClasses.h"

namespace {

constexpr int kEntries = 1'000'000;
constexpr char kLineBreak[] = "\r\n";

// Lines shaped like the result document's: a key, "=", a short value.
const std::vector<std::string>& Lines() {
  static const std::vector<std::string> lines = [] {
    std::vector<std::string> made;
    made.reserve(kEntries);
    for (int i = 0; i < kEntries; ++i) made.push_back("Key" + std::to_string(i) + "=value");
    return made;
  }();
  return lines;
}

void BM_AnsiStringList_AddAndText(benchmark::State& state) {
  const auto& lines = Lines();
  for (auto _ : state) {
    TAnsiStringList list;
    for (const auto& line : lines) list.Add(line);
    std::string text = list.Text();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_VectorOfStrings_PushBackAndJoin(benchmark::State& state) {
  const auto& lines = Lines();
  for (auto _ : state) {
    std::vector<std::string> list;
    for (const auto& line : lines) list.push_back(line);
    std::size_t length = 0;
    for (const auto& entry : list) length += entry.size() + 2;
    std::string text;
    text.reserve(length);
    for (const auto& entry : list) {
      text += entry;
      text += kLineBreak;
    }
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}

BENCHMARK(BM_AnsiStringList_AddAndText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorOfStrings_PushBackAndJoin)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
