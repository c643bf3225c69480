// HasSwitch on lines that repeat the switch 1,000 to 100,000 times (POSIX argv can be
// that long): the time per character should stay flat as the line grows.
#include <benchmark/benchmark.h>

#include <string>

#include "common/mytool.h"

namespace {

constexpr std::u16string_view kProgram = u"/opt/raviriz32";

std::u16string RepeatedSwitch(std::size_t repeats) {
  std::u16string line = u"\"/opt/raviriz32\" ";
  for (std::size_t i = 0; i < repeats; ++i) line += u"/GETLIST /NAME \"x\" ";
  return line + u"/INIFILE \"r.ini\"";
}

void BM_HasSwitch(benchmark::State& state) {
  const std::u16string original = RepeatedSwitch(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::u16string line = original;
    benchmark::DoNotOptimize(HasSwitch(line, u"/GETLIST", kProgram));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(original.size()));
}

BENCHMARK(BM_HasSwitch)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
