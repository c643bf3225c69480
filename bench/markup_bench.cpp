// Markup layout in measuring mode on 1 KB and 1 MB of markup: the time per byte should
// stay about the same (one pass, each word measured once).
#include <benchmark/benchmark.h>

#include <string>

#include "hint/myDrawHtm.h"

namespace {

std::u16string Markup(std::size_t bytes) {
  static constexpr std::u16string_view kPiece =
      u"Some <b>bold</b> and <i>italic</i> text in <font color=#FF0000 size=12 "
      u"face=\"Arial\">colour</font>, a <a href=\"target\">link</a> &amp; caf&eacute; "
      u"<background color=#FFFF00>marked</background><br>";
  // The size is in bytes and a unit takes two, so 1,024 bytes give 512 units. The resize below may
  // cut through a tag or a reference, leaving unfinished markup at the end.
  const std::size_t units = bytes / sizeof(char16_t);
  std::u16string text;
  text.reserve(units + kPiece.size());
  while (text.size() < units) text += kPiece;
  text.resize(units);
  return text;
}

void BM_MeasureMarkup(benchmark::State& state) {
  const std::u16string text = Markup(static_cast<std::size_t>(state.range(0)));
  plat::TCanvas canvas;
  for (auto _ : state) {
    // A fresh info for each pass, so no measurement starts from the results of the one before; the
    // canvas is shared by all passes.
    TMyDrawHtmlInfo info;
    DrawMarkupText(canvas, {0, 0, 400, 300}, text,
                   {.Mode = TMarkupMode::Measure,
                    .Wrap = TMarkupWrap::Words,
                    .Margin = 2,
                    .TestPoint = {10, 10}},
                   info);
    benchmark::DoNotOptimize(info.Height);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size() * sizeof(char16_t)));
}

// The sizes grow by factors of 16, 8 and 8, so work quadratic in the length would show as a
// falling byte rate.
BENCHMARK(BM_MeasureMarkup)->Arg(1 << 10)->Arg(1 << 14)->Arg(1 << 17)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
