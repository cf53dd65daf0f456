#include "convert/run.h"

#include <malloc.h>
#include <unistd.h>

#include <iostream>
#include <memory>
#include <set>
#include <thread>

#include "base/files.h"
#include "base/utf.h"
#include "convert/arguments.h"
#include "convert/batch.h"
#include "convert/document.h"
#include "convert/plan.h"
#include "convert/report.h"
#include "md/writers/image.h"

namespace convert {

namespace {

// A batch writes without a flush per file and cleans each output folder of what a killed run
// left there once, before its first document; a single document does both itself.
std::vector<std::filesystem::path> prepareOutputFolders(Plan& plan) {
  std::set<std::filesystem::path> folders;
  for (const Job& job : plan.jobs)
    if (job.output != "-") folders.insert(job.output.parent_path());
  if (plan.jobs.size() > 1) {
    for (Job& job : plan.jobs) job.write = {.syncNow = false, .removeLeftovers = false};
    for (const auto& folder : folders) base::removeLeftoverTemporaries(folder);
  }
  return {folders.begin(), folders.end()};
}

}  // namespace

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
    // The message quotes what was typed: its control characters are shown, not sent.
    std::cerr << "tessuro: " << base::visibleText(error.what()) << "\n\nUso:\n" << exportUsage();
    return 2;
  }
  const std::vector<std::filesystem::path> folders = prepareOutputFolders(plan);
  const unsigned threads = request.jobs ? request.jobs : std::max(1u, std::thread::hardware_concurrency());
  Reporter reporter(std::cerr, ::isatty(STDERR_FILENO) == 1, plan.jobs.size() + plan.problems.size());
  // A picture used by many documents of the batch is read and decoded once.
  const auto pictures = std::make_shared<md::PictureStore>();
  const Summary summary = runBatch(
      plan, threads, request.strict, [&](const Job& job, bool strict) { return convertDocument(job, strict, pictures); },
      reporter);
  // Every output is whole or absent already (each was renamed into place); one flush of their
  // file systems makes the batch durable.
  if (plan.jobs.size() > 1) base::syncFileSystems(folders);
  reporter.finish(summary);
  return summary.failed == 0 ? 0 : 1;
}

}  // namespace convert
