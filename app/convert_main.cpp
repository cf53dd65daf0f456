// The converter's own program, started by "tessuro --export": it links the document engine
// and its writers only, never the window's toolkit or web engine.
#include <span>
#include <string>
#include <vector>

#include "convert/run.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  // The launcher passes its own command line: "--export" comes first.
  const std::size_t skip = !arguments.empty() && arguments[0] == "--export" ? 1 : 0;
  return convert::runExport(std::span<const std::string>(arguments).subspan(skip));
}
