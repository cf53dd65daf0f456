// Running the documents of a plan on a pool of threads. Each thread converts one document at
// a time, so no more than the thread count of documents is held at once; a failure stays
// with its document.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "convert/plan.h"
#include "convert/report.h"

namespace convert {

// A problem the writers worked around: the output is still complete.
struct Warning {
  std::size_t line = 0;  // 1-based line of the Markdown source; 0 when unknown
  std::string text;
  std::size_t count = 1;  // the same problem this many times (text then names the lines)
};

// Converts and writes one document; returns its warnings. In strict mode it must write
// nothing when there are warnings. Throws std::runtime_error with a Spanish message.
using ConvertOne = std::function<std::vector<Warning>(const Job& job, bool strict)>;

// Runs every job on up to threads threads (at least one), reports each warning and error, and
// returns the figures. The plan's problems count as failed documents.
Summary runBatch(const Plan& plan, unsigned threads, bool strict, const ConvertOne& convertOne, Reporter& reporter);

// What --strict says when a document had warnings.
std::string strictFailure(std::size_t warnings);

}  // namespace convert
