// The converter's whole run: arguments, plan, the documents on the thread pool, the summary.
#pragma once

#include <span>
#include <string>

namespace convert {

// arguments: what follows "--export". Returns the exit code: 0 every document written, 1 at
// least one failed, 2 a usage error (its message and the usage text go to standard error).
int runExport(std::span<const std::string> arguments);

}  // namespace convert
