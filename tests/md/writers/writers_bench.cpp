// Speed of the writers on the large input (the format sample 150 times, with its picture),
// beside the peers: cmark-gfm's parse and HTML in-process, and pandoc writing .docx.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "md/document.h"
#include "md/writers/html.h"
#include "md/writers/image.h"
#include "md/writers/rtf.h"
#include "md/writers/word.h"
#include "selfcheck/samples.h"
#include "support.h"

#ifdef TESSURO_HAVE_CMARK_GFM
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#endif

namespace {

using namespace writers_test;

// The large input in a folder beside its picture, as the native self-check has it.
struct Large {
  Scratch scratch;
  std::string markdown = largeSample();
  md::ImageCache cache{scratch.path / "grande.md"};
  Large() {
    writeFile(scratch.path / "prueba.png", solidPng(20, 20, {37, 108, 87, 255}));
    writeFile(scratch.path / "grande.md", markdown);
    cache.get("prueba.png");  // the cache lives as long as the document
  }
};

Large& large() {
  static Large input;
  return input;
}

void BM_Parse(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(md::parse(large().markdown));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * large().markdown.size()));
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

void BM_ParseRtf(benchmark::State& state) {
  for (auto _ : state) {
    md::Document document = md::parse(large().markdown);
    benchmark::DoNotOptimize(md::writeRtf(document, &large().cache, 8500));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * large().markdown.size()));
}
BENCHMARK(BM_ParseRtf)->Unit(benchmark::kMillisecond);

void BM_ParseHtmlPage(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(md::writeHtml(md::parse(large().markdown), &large().cache, "Prueba"));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * large().markdown.size()));
}
BENCHMARK(BM_ParseHtmlPage)->Unit(benchmark::kMillisecond);

void BM_ParseWordPackage(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(md::writeDocx(md::parse(large().markdown), &large().cache));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * large().markdown.size()));
}
BENCHMARK(BM_ParseWordPackage)->Unit(benchmark::kMillisecond);

#ifdef TESSURO_HAVE_CMARK_GFM
// GitHub's dialect as cmark-gfm offers it: tables, strikethrough, autolinks, task lists.
void BM_CmarkGfmParseHtml(benchmark::State& state) {
  cmark_gfm_core_extensions_ensure_registered();
  const std::string& markdown = large().markdown;
  for (auto _ : state) {
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
    for (const char* name : {"table", "strikethrough", "autolink", "tasklist"}) {
      cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
    }
    cmark_parser_feed(parser, markdown.data(), markdown.size());
    cmark_node* document = cmark_parser_finish(parser);
    char* html = cmark_render_html(document, CMARK_OPT_DEFAULT, cmark_parser_get_syntax_extensions(parser));
    benchmark::DoNotOptimize(html);
    free(html);
    cmark_node_free(document);
    cmark_parser_free(parser);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * markdown.size()));
}
BENCHMARK(BM_CmarkGfmParseHtml)->Unit(benchmark::kMillisecond);
#endif

// pandoc runs as its own process; its wall time is what a person waits for.
void BM_PandocDocx(benchmark::State& state) {
  if (!haveProgram("pandoc")) {
    state.SkipWithError("pandoc is not installed (scripts/install-deps)");
    return;
  }
  const std::string command = "cd '" + large().scratch.path.string() + "' && pandoc -f gfm -t docx -o grande.docx grande.md 2>/dev/null";
  for (auto _ : state) {
    if (runCommand(command) != 0) {
      state.SkipWithError("pandoc failed");
      break;
    }
  }
}
BENCHMARK(BM_PandocDocx)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
