// The "tessuro" command. It answers --version and --help itself and hands every other run to
// the program that does the work: the converter for --export, the window for the rest. It
// links only the C and C++ libraries, so those answers and a conversion never load the
// window's toolkit and web engine (about 170 shared libraries).
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "app/running_instance.h"
#include "convert/usage.h"
#include "shell/command_line.h"

namespace {

// The folder of this executable, with its trailing slash.
bool ownFolder(char* folder, size_t size) {
  const ssize_t n = readlink("/proc/self/exe", folder, size - 1);
  if (n <= 0) return false;
  folder[n] = '\0';
  char* slash = strrchr(folder, '/');
  if (!slash) return false;
  slash[1] = '\0';
  return true;
}

// Large heaps in huge pages: a conversion builds its document tree and output in a few large
// allocations, and on virtual machines every first touch of a small page is expensive.
void tuneHeap() {
  static const char tunables[] = "glibc.malloc.hugetlb=1:glibc.malloc.top_pad=33554432";
  const char* present = getenv("GLIBC_TUNABLES");
  if (!present || !*present) {
    setenv("GLIBC_TUNABLES", tunables, 1);
    return;
  }
  char joined[1024];
  if (snprintf(joined, sizeof joined, "%s:%s", tunables, present) < static_cast<int>(sizeof joined))
    setenv("GLIBC_TUNABLES", joined, 1);  // the user's own settings come last and win
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && strcmp(argv[1], "--help") == 0) {
    std::cout << helpText() << "\nConversión sin ventana:\n" << convert::exportUsageText;
    return 0;
  }
  if (const auto code = answerInformativeForm(std::vector<std::string>(argv + 1, argv + argc), std::cout)) return *code;
  const bool convert = argc >= 2 && strcmp(argv[1], "--export") == 0;
  // A window run whose document a Tessuro already running can show ends here.
  if (joinsRunningInstance(std::vector<std::string>(argv + 1, argv + argc), getenv("TESSURO_SNAPSHOT")) &&
      handToRunningInstance(argc >= 2 ? argv[1] : nullptr))
    return 0;
  const char* name = convert ? "tessuro-convert" : "tessuro-window";
  char folder[PATH_MAX];
  if (!ownFolder(folder, sizeof folder)) {
    fputs("tessuro: no se pudo localizar el programa.\n", stderr);
    return 1;
  }
  if (convert) tuneHeap();
  // Beside this executable in the build folder; in the installed layout, in its own folder
  // for helper programs.
  for (const char* helpers : {"", TESSURO_HELPER_FOLDER}) {
    char path[PATH_MAX * 2];
    snprintf(path, sizeof path, "%s%s%s", folder, helpers, name);
    if (access(path, X_OK) != 0) continue;
    execv(path, argv);  // argv[0] stays "tessuro": the window keeps its program name
    fprintf(stderr, "tessuro: no se pudo iniciar %s (error %d).\n", path, errno);
    return 1;
  }
  fprintf(stderr, "tessuro: falta el programa %s junto a tessuro o en %s%s.\n", name, folder, TESSURO_HELPER_FOLDER);
  return 1;
}
