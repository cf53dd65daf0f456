// Turning the converter's command line into the list of documents to write: folders are
// walked, every output path is resolved, and an output that would replace an input is refused.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/files.h"
#include "convert/arguments.h"
#include "convert/format.h"

namespace convert {

struct Job {
  std::filesystem::path input;   // absolute
  std::filesystem::path output;  // absolute, or "-" for standard output
  Format format = Format::Docx;
  std::string shown;             // the document's name in messages, as the user wrote it
  base::WriteOptions write;      // a batch syncs once at its end and cleans each folder once
};

// An input that gives no job, with its Spanish message; it counts as a failed document.
struct Problem {
  std::string shown;
  std::string message;
};

struct Plan {
  std::vector<Job> jobs;  // in a stable order: inputs as given, folders sorted
  std::vector<Problem> problems;
  std::vector<Problem> notes;  // warnings of the walk (a sub-folder that cannot be read)
};

// Throws UsageError when the format cannot be told or standard output is asked for more than
// one document.
Plan planJobs(const Request& request);

// Whether two paths name the same file: the same file on disk (hard or symbolic links), or
// the same absolute path once ".." and links are resolved, compared without letter case.
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace convert
