/*
 * Finds a shared library in the executable's own folder, loads it on first request and returns the
 * address of a symbol in it. The lock and the map make that happen once per library, even when
 * several threads ask together. A failure stays as a null entry, so later calls throw without
 * trying again.
 */
#include "convert/engine_library.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

namespace convert {
namespace {

std::filesystem::path ownFolder() {
  char self[PATH_MAX];
  // readlink adds no terminating NUL, so the path is built from the returned length.
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  return n > 0 ? std::filesystem::path(std::string(self, static_cast<std::size_t>(n))).parent_path() : std::filesystem::path();
}

}  // namespace

void* engineEntry(const char* library, const char* symbol) {
  static std::mutex lock;
  static std::map<std::string, void*> loaded;  // library -> entry, null when it failed
  std::lock_guard guard(lock);
  // The key is the library alone, so a library must be asked for the same symbol each time.
  auto [at, added] = loaded.try_emplace(library, nullptr);
  const std::filesystem::path path = ownFolder() / library;
  if (added) {
    // Never unloaded: the entry is used until the process ends.
    if (void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) at->second = ::dlsym(handle, symbol);
  }
  if (!at->second) throw std::runtime_error("No se pudo cargar " + path.string() + ", que forma parte de Tessuro.");
  return at->second;
}

}  // namespace convert
