// The converter's command line: tessuro --export ENTRADA… [-o SALIDA] [--to FORMATO] [-j N] [--strict]
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "convert/format.h"

namespace convert {

// A command line the converter cannot run; the message is Spanish and names the problem.
class UsageError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct Request {
  std::vector<std::filesystem::path> inputs;  // files or folders, as given
  std::optional<std::filesystem::path> output;  // "-" is standard output
  std::optional<Format> format;                 // --to
  unsigned jobs = 0;                             // -j; 0: the number of processors
  bool strict = false;                           // warnings fail their document
};

// Reads the arguments that follow "--export". Options may come anywhere; "--" ends them.
// Throws UsageError.
Request parseArguments(std::span<const std::string> arguments);

// The lines of --help that describe the converter.
std::string exportUsage();

}  // namespace convert
