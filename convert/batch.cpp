/*
 * Reports the plan's notes and problems, then lets a pool of workers take jobs from a shared
 * counter until none is left. Each worker converts a job, passes its warnings or error to the
 * reporter and adds to atomic totals, which are read after the joins. The reporter and convertOne
 * can be called from several threads at once, so both must allow that.
 */
#include "convert/batch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>
#include <stdexcept>
#include <thread>

#include "base/error_text.h"

namespace convert {

std::string strictFailure(std::size_t warnings) {
  return "no se escribió por " + std::string(warnings == 1 ? "1 aviso" : std::to_string(warnings) + " avisos") + " (--strict).";
}

Summary runBatch(const Plan& plan, unsigned threads, bool strict, const ConvertOne& convertOne, Reporter& reporter) {
  const auto start = std::chrono::steady_clock::now();
  Summary summary;
  summary.total = plan.jobs.size() + plan.problems.size();
  for (const Problem& note : plan.notes) reporter.warning(note.shown, 0, note.message);
  for (const Problem& problem : plan.problems) {
    reporter.error(problem.shown, problem.message);
    reporter.done(problem.shown);
  }
  // Problems never became jobs, so they count as failed from the start, and each note counts as
  // one warning.
  std::atomic<std::size_t> next{0}, written{0}, failed{plan.problems.size()}, warnings{plan.notes.size()};
  auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < plan.jobs.size();) {
      const Job& job = plan.jobs[i];
      try {
        const std::vector<Warning> found = convertOne(job, strict);
        std::size_t times = 0;
        for (const Warning& w : found) {
          reporter.warning(job.shown, w.line, w.text);
          // A grouped warning counts as often as it occurred: one with count 3 and one with count
          // 1 add 4.
          times += w.count;
        }
        warnings += times;
        // By its contract convertOne has written nothing in this case, so the document counts as
        // failed.
        if (strict && !found.empty()) {
          reporter.error(job.shown, strictFailure(times));
          ++failed;
        } else {
          ++written;
        }
      } catch (const std::bad_alloc&) {
        reporter.error(job.shown, "no hay memoria suficiente para convertirlo.");
        ++failed;
      } catch (const std::exception& error) {
        reporter.error(job.shown, base::detailedMessage(error));
        ++failed;
      }
      reporter.done(job.shown);
    }
  };
  // Three jobs with eight threads give 3 workers; no jobs, or threads at 0, give 1.
  const unsigned count = static_cast<unsigned>(std::clamp<std::size_t>(plan.jobs.size(), 1, std::max(threads, 1u)));
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < count; ++t) pool.emplace_back(work);
  work();  // the calling thread is one of the workers
  for (std::thread& t : pool) t.join();
  summary.written = written;
  summary.failed = failed;
  summary.warnings = warnings;
  summary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return summary;
}

}  // namespace convert
