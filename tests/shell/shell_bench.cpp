// Opening a document at the size limit: read, decode, count words. Target: under 1 s.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "shell/document_text.h"
#include "base/files.h"

namespace {

// 50,000,000 bytes of Spanish prose: the common case, mostly ASCII with accented letters.
std::filesystem::path largeDocument(bool latin1) {
  // The process id and the encoding are both part of the name, so parallel runs and the two
  // encodings get separate files. A file that already exists is reused as it is.
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("tessuro-bench-" + std::to_string(::getpid()) + (latin1 ? "-1252.md" : ".md"));
  if (!std::filesystem::exists(path)) {
    // The first literal is split after \xED because a hex escape takes in all hex digits that
    // follow it, and the next letter, a, is one.
    const std::string line = latin1 ? "La canci\xF3n del d\xED" "a: \xBFqu\xE9 m\xE1s se puede pedir? 123\n"
                                    : "La canción del día: ¿qué más se puede pedir? **negrita** 123\n";
    std::string text;
    text.reserve(kMaxDocumentBytes);
    while (text.size() + line.size() <= kMaxDocumentBytes) text += line;
    // Whole lines go in until the next would pass the limit; spaces fill the rest, so the size is
    // exact and no multibyte letter is cut.
    text.resize(kMaxDocumentBytes, ' ');
    base::writeFileAtomically(path, text);
  }
  return path;
}

void openLargeDocument(benchmark::State& state) {
  // Making the file stays outside the timed loop.
  const auto path = largeDocument(state.range(0) != 0);
  for (auto _ : state) {
    std::string text = readDocumentText(path);
    benchmark::DoNotOptimize(countWords(text));
  }
  std::filesystem::remove(path);
}
BENCHMARK(openLargeDocument)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

void watchTick(benchmark::State& state) {
  const auto path = largeDocument(false);
  for (auto _ : state) benchmark::DoNotOptimize(base::readFileStamp(path));
  std::filesystem::remove(path);
}
BENCHMARK(watchTick)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
