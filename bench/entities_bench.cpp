// Character reference decoding: plain text (no ampersand) against a plain copy of the
// same bytes, and text dense with references.
#include <benchmark/benchmark.h>

#include <string>

#include "hint/entities.h"

namespace {

constexpr std::size_t kTextBytes = 1 << 20;  // 1 MB of UTF-16 text
constexpr std::size_t kTextUnits = kTextBytes / sizeof(char16_t);

// Yields exactly 524,288 units. The loop can overshoot by up to one unit less than the piece,
// which is why a whole extra piece is reserved; the resize then cuts the surplus, so the text may
// end in the middle of a reference. An empty piece would never end the loop.
std::u16string Repeated(std::u16string_view piece) {
  std::u16string text;
  text.reserve(kTextUnits + piece.size());
  while (text.size() < kTextUnits) text += piece;
  text.resize(kTextUnits);
  return text;
}

const std::u16string& PlainText() {
  // Built on the first call and kept for later benchmarks. The call is made as an argument of Run,
  // so the building stays outside the timed loop.
  static const std::u16string text =
      Repeated(u"The quick brown fox jumps over the lazy dog; caf\u00E9 \u00E9tudes 0123456789. ");
  return text;
}

const std::u16string& DenseText() {
  static const std::u16string text = Repeated(
      u"caf&eacute; &#233;tudes &#x00E9; &lt;b&gt; &amp; &quot;x&quot; &euro;&nbsp;&#150; &zz; ");
  return text;
}

template <typename Decode>
void Run(benchmark::State& state, const std::u16string& text, Decode decode) {
  for (auto _ : state) {
    // Each pass makes and frees a new string, so allocation is part of the time for the copy and
    // the decoders alike.
    std::u16string result = decode(text);
    benchmark::DoNotOptimize(result.data());
    benchmark::ClobberMemory();
  }
  // Counts input bytes, not decoded ones: the 8 units of &eacute; add 16 bytes whatever they
  // decode to.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size() * sizeof(char16_t)));
}

std::u16string DecodeAll(const std::u16string& text) {
  return DecodeEntities(text, kEveryEntityForm);
}

void BM_PlainCopy(benchmark::State& state) {
  Run(state, PlainText(), [](const std::u16string& text) { return std::u16string(text); });
}
void BM_DecodeEntities_NoAmpersand(benchmark::State& state) {
  Run(state, PlainText(), DecodeAll);
}
void BM_DecodeMarkupEntities_NoAmpersand(benchmark::State& state) {
  Run(state, PlainText(), [](const std::u16string& text) { return DecodeMarkupEntities(text); });
}
void BM_DecodeEntities_Dense(benchmark::State& state) {
  Run(state, DenseText(), DecodeAll);
}
void BM_DecodeMarkupEntities_Dense(benchmark::State& state) {
  Run(state, DenseText(), [](const std::u16string& text) { return DecodeMarkupEntities(text); });
}

BENCHMARK(BM_PlainCopy);
BENCHMARK(BM_DecodeEntities_NoAmpersand);
BENCHMARK(BM_DecodeMarkupEntities_NoAmpersand);
BENCHMARK(BM_DecodeEntities_Dense);
BENCHMARK(BM_DecodeMarkupEntities_Dense);

}  // namespace

BENCHMARK_MAIN();
