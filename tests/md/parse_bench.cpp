// md::parse against md4c's bare parse with callbacks that do nothing, on the large sample.
#include "md/document.h"
#include "selfcheck/samples.h"

#include <benchmark/benchmark.h>
#include <md4c.h>

#include <memory>

namespace {

// Built on the first call and then shared. Each benchmark fetches it before its timed loop, so
// making the sample is not measured and all of them parse the same bytes.
const std::string& input() {
  static const std::string text = largeSample();
  return text;
}

// Returning 0 tells md4c to go on; another value would abort the parse and shorten the measured
// work.
int enterOrLeaveBlock(MD_BLOCKTYPE, void*, void*) { return 0; }
int enterOrLeaveSpan(MD_SPANTYPE, void*, void*) { return 0; }
int onText(MD_TEXTTYPE, const MD_CHAR*, MD_SIZE, void*) { return 0; }

void BareMd4c(benchmark::State& state) {
  MD_PARSER parser{};
  parser.flags = 0x1F6C;
  parser.enter_block = enterOrLeaveBlock;
  parser.leave_block = enterOrLeaveBlock;
  parser.enter_span = enterOrLeaveSpan;
  parser.leave_span = enterOrLeaveSpan;
  parser.text = onText;
  const std::string& text = input();
  for (auto _ : state) {
    benchmark::DoNotOptimize(md_parse(text.data(), static_cast<MD_SIZE>(text.size()), &parser, nullptr));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BareMd4c)->Unit(benchmark::kMillisecond);

void MdParse(benchmark::State& state) {
  const std::string& text = input();
  for (auto _ : state) {
    // The document is destroyed at the end of each pass, so this figure includes releasing the
    // tree.
    md::Document doc = md::parse(text);
    benchmark::DoNotOptimize(&doc.root());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(MdParse)->Unit(benchmark::kMillisecond);

// The same, with the tree released outside the timed region: the parse alone.
void MdParseWithoutRelease(benchmark::State& state) {
  const std::string& text = input();
  for (auto _ : state) {
    // Held by pointer so that the tree can be released at a chosen point, inside the pause. A
    // plain local would be destroyed after timing had resumed.
    auto doc = std::make_unique<md::Document>(md::parse(text));
    benchmark::DoNotOptimize(&doc->root());
    state.PauseTiming();
    doc.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(MdParseWithoutRelease)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
