// Filling the heading sidebar from a "rendered" answer, until the list has been laid out again.
// Run by hand under a virtual display: xvfb-run -a build/tests/shell/bench_sidebar
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "fakes.h"
#include "shell/main_window_gtk.h"
#include "webhost/page_messages.h"

namespace {

nlohmann::json renderedWith(int count) {
  nlohmann::json headings = nlohmann::json::array();
  for (int i = 0; i < count; ++i)
    headings.push_back({{"id", "seccion-" + std::to_string(i)}, {"title", "Sección " + std::to_string(i)}, {"level", 1 + i % 3}});
  return {{"type", "rendered"}, {"generation", 0}, {"headings", headings}, {"errors", nlohmann::json::array()}};
}

void drain() {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

void fillSidebar(benchmark::State& state) {
  TestShell t;
  t.shell.window = nullptr;
  MainWindow window(t.shell, t.browser, false);
  gtk_window_resize(window.window(), 1000, 700);
  window.show();
  drain();
  const nlohmann::json message = renderedWith(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    webMessage(t.shell, message);
    drain();
  }
}
BENCHMARK(fillSidebar)->Arg(750)->Arg(7500)->Arg(75000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
