#include "app/running_instance.h"

#include <dlfcn.h>
#include <stdlib.h>

#include "shell/command_line.h"

namespace {

// The few GLib and GIO entry points used, as their C declarations give them (opaque pointers).
using BusGetSync = void* (*)(int type, void* cancellable, void** error);
using VariantNew = void* (*)(const char* format, ...);
using CallSync = void* (*)(void* connection, const char* name, const char* path, const char* interface,
                           const char* method, void* parameters, const void* replyType, int flags, int timeout,
                           void* cancellable, void** error);
using Canonicalize = char* (*)(const char* filename, const char* relativeTo);
using FilenameToUri = char* (*)(const char* filename, const char* hostname, void** error);
using Free = void (*)(void* memory);

constexpr int kSessionBus = 2;         // G_BUS_TYPE_SESSION
constexpr int kNoAutoStart = 1;        // G_DBUS_CALL_FLAGS_NO_AUTO_START: nothing is started for us
constexpr int kAnswerWithin = 5000;    // ms; a window busy reading a large file still answers

template <class Function>
Function symbol(void* library, const char* name) {
  return reinterpret_cast<Function>(dlsym(library, name));
}

}  // namespace

bool handToRunningInstance(const char* document) {
  void* gio = dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!gio) return false;
  const auto busGet = symbol<BusGetSync>(gio, "g_bus_get_sync");
  const auto variantNew = symbol<VariantNew>(gio, "g_variant_new");
  const auto call = symbol<CallSync>(gio, "g_dbus_connection_call_sync");
  const auto canonicalize = symbol<Canonicalize>(gio, "g_canonicalize_filename");
  const auto toUri = symbol<FilenameToUri>(gio, "g_filename_to_uri");
  const auto freeMemory = symbol<Free>(gio, "g_free");
  const auto freeError = symbol<Free>(gio, "g_error_free");
  const auto unrefVariant = symbol<Free>(gio, "g_variant_unref");
  if (!busGet || !variantNew || !call || !canonicalize || !toUri || !freeMemory || !freeError || !unrefVariant)
    return false;  // the library stays loaded: this process execs or ends next

  void* error = nullptr;
  void* bus = busGet(kSessionBus, nullptr, &error);
  if (!bus) {
    if (error) freeError(error);
    return false;
  }
  void* parameters = nullptr;
  if (document) {
    char* path = canonicalize(document, nullptr);  // against this process's current folder
    char* uri = toUri(path, nullptr, nullptr);
    freeMemory(path);
    if (!uri) return false;
    const char* uris[] = {uri, nullptr};
    parameters = variantNew("(^asa{sv})", uris, nullptr);
    freeMemory(uri);
  } else {
    parameters = variantNew("(a{sv})", nullptr);
  }
  void* reply = call(bus, kApplicationId, kApplicationPath, "org.freedesktop.Application", document ? "Open" : "Activate",
                     parameters, nullptr, kNoAutoStart, kAnswerWithin, nullptr, &error);
  if (!reply) {
    if (error) freeError(error);
    return false;
  }
  unrefVariant(reply);
  return true;
}
