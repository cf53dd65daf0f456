// Temporary entry of the converter while the executable's structure settles.
#include <string>
#include <vector>

#include "convert/run.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (!arguments.empty() && arguments[0] == "--export")
    return convert::runExport(std::span<const std::string>(arguments).subspan(1));
  return 2;
}
