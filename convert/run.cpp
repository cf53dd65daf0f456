#include "convert/run.h"

#include <malloc.h>
#include <unistd.h>

#include <iostream>
#include <memory>
#include <thread>

#include "convert/arguments.h"
#include "convert/batch.h"
#include "convert/document.h"
#include "convert/plan.h"
#include "convert/report.h"
#include "md/writers/image.h"

namespace convert {

int runExport(std::span<const std::string> arguments) {
  // Memory a document frees stays with the process for the next one: handing it back and
  // faulting it in again costs more than the conversion, and page faults of all threads meet
  // on one lock of the kernel.
  ::mallopt(M_TRIM_THRESHOLD, 512 << 20);
  ::mallopt(M_MMAP_THRESHOLD, 64 << 20);
  Request request;
  Plan plan;
  try {
    request = parseArguments(arguments);
    plan = planJobs(request);
  } catch (const UsageError& error) {
    std::cerr << "tessuro: " << error.what() << "\n\nUso:\n" << exportUsage();
    return 2;
  }
  const unsigned threads = request.jobs ? request.jobs : std::max(1u, std::thread::hardware_concurrency());
  Reporter reporter(std::cerr, ::isatty(STDERR_FILENO) == 1, plan.jobs.size() + plan.problems.size());
  // A picture used by many documents of the batch is read and decoded once.
  const auto pictures = std::make_shared<md::PictureStore>();
  const Summary summary = runBatch(
      plan, threads, request.strict, [&](const Job& job, bool strict) { return convertDocument(job, strict, pictures); },
      reporter);
  reporter.finish(summary);
  return summary.failed == 0 ? 0 : 1;
}

}  // namespace convert
