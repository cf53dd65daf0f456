#include "convert/pdf_engine.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "convert/pdf_engine_abi.h"

namespace convert {
namespace {

// The engine library beside this executable, loaded once for the whole run.
TessuroPdfFunction engine() {
  static std::once_flag once;
  static TessuroPdfFunction function = nullptr;
  static std::string failure;
  std::call_once(once, [] {
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    const std::filesystem::path folder = n > 0 ? std::filesystem::path(std::string(self, static_cast<std::size_t>(n))).parent_path()
                                               : std::filesystem::path();
    const std::filesystem::path library = folder / tessuroPdfLibrary;
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle) function = reinterpret_cast<TessuroPdfFunction>(::dlsym(handle, tessuroPdfSymbol));
    if (!function) failure = "No se pudo cargar el motor de PDF (" + library.string() + ").";
  });
  if (!function) throw std::runtime_error(failure);
  return function;
}

}  // namespace

std::string pdfOf(std::string_view markdown, const std::filesystem::path& document, const std::string& title) {
  char* bytes = nullptr;
  char* error = nullptr;
  std::size_t size = 0;
  const int done = engine()(markdown.data(), markdown.size(), document.c_str(), title.c_str(), &bytes, &size, &error);
  const std::unique_ptr<char, decltype(&std::free)> ownBytes(bytes, std::free), ownError(error, std::free);
  if (!done) throw std::runtime_error(error ? error : "No se pudo componer el PDF.");
  return std::string(bytes, size);
}

}  // namespace convert
