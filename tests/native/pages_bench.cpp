// measurePages over a document of about 90 A4 pages: the format sample, repeated, through the
// RTF writer into the control. Each iteration lays every page out anew.
#include <benchmark/benchmark.h>

#include "md/document.h"
#include "md/writers/image.h"
#include "md/writers/rtf.h"
#include "native/pagination.h"
#include "native/rich_text_view.h"
#include "selfcheck/samples.h"

namespace {

std::string longRtf() {
  std::string markdown;
  for (int i = 0; i < 72; ++i) markdown += formatSample();
  md::Document document = md::parse(markdown);
  md::ImageCache images;
  return md::writeRtf(document, &images, 8500).rtf;
}

void measureNinetyPages(benchmark::State& state) {
  native::RichEdit control;
  native::streamRtf(control, longRtf());
  const native::DeviceContext screen;
  std::size_t pages = 0;
  for (auto _ : state) pages = native::measurePages(control, screen, native::a4Page).size();
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["characters"] = control.textLength();
}
BENCHMARK(measureNinetyPages)->Unit(benchmark::kMillisecond);

void loadNinetyPages(benchmark::State& state) {
  const std::string rtf = longRtf();
  for (auto _ : state) {
    native::RichEdit control;
    native::streamRtf(control, rtf);
    benchmark::DoNotOptimize(control.textLength());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * rtf.size()));
}
BENCHMARK(loadNinetyPages)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
