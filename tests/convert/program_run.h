// Running the converter as a user does, for the tests of the whole program: a scratch folder,
// a shell command with its output and exit code, and the program with no display.
#pragma once

#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace program_run {

namespace fs = std::filesystem;

class Scratch {
public:
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "tessuro-export-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    root = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  fs::path write(const fs::path& relative, std::string_view bytes) const {
    fs::create_directories((root / relative).parent_path());
    std::ofstream(root / relative, std::ios::binary) << bytes;
    return root / relative;
  }
  fs::path root;
};

inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Result {
  int code = -1;
  std::string out;  // standard output and error together unless redirected in the command
};

inline Result shell(const std::string& command) {
  Result r;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return r;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) r.out.append(buffer, n);
  const int status = ::pclose(pipe);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

inline std::string q(const fs::path& p) { return "'" + p.string() + "'"; }

// The program with no display at all: neither X11 nor Wayland is reachable.
inline Result tessuro(const std::string& arguments) {
  return shell("env -u DISPLAY -u WAYLAND_DISPLAY " + q(TESSURO_EXECUTABLE) + " " + arguments + " 2>&1");
}

inline bool have(const char* program) { return shell(std::string("command -v ") + program + " >/dev/null 2>&1").code == 0; }

}  // namespace program_run
