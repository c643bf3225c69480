// EscapeIniValue over 1 MB with few and with many bytes to escape, against a plain copy
// of the same bytes.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "result/mySimpleIni.h"

namespace {

constexpr std::size_t kBytes = 1 << 20;

// 1 MB of printable text with one special byte (backslash, LF or CR) every `spacing`
// bytes on average.
std::string MakeValue(unsigned spacing) {
  std::mt19937 random(42);
  const char specials[] = {'\\', '\n', '\r'};
  std::string value(kBytes, ' ');
  for (char& byte : value) {
    byte =
        random() % spacing == 0 ? specials[random() % 3] : static_cast<char>('a' + random() % 26);
  }
  return value;
}

const std::string& FewSpecials() {
  static const std::string value = MakeValue(10'000);
  return value;
}

const std::string& ManySpecials() {
  static const std::string value = MakeValue(8);
  return value;
}

void BM_Escape(benchmark::State& state, const std::string& value) {
  for (auto _ : state) {
    std::string escaped = EscapeIniValue(value);
    benchmark::DoNotOptimize(escaped.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(value.size()));
}

void BM_Copy(benchmark::State& state, const std::string& value) {
  for (auto _ : state) {
    std::string copy = value;
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(value.size()));
}

BENCHMARK_CAPTURE(BM_Escape, FewSpecials, FewSpecials());
BENCHMARK_CAPTURE(BM_Copy, FewSpecials, FewSpecials());
BENCHMARK_CAPTURE(BM_Escape, ManySpecials, ManySpecials());
BENCHMARK_CAPTURE(BM_Copy, ManySpecials, ManySpecials());

}  // namespace

BENCHMARK_MAIN();
