/*
 * Sets environment switches for the lifetime of a scope object, and picks the switches by whether
 * a device folder holds a GPU render node.
 */
#include "webhost/engine_environment.h"

#include <cstdlib>
#include <system_error>

namespace webhost {

ScopedEnvironment::ScopedEnvironment(const std::vector<EnvironmentSwitch>& switches) {
  for (const EnvironmentSwitch& entry : switches) {
    // A name listed twice is recorded once, because the second getenv already finds it.
    if (std::getenv(entry.name.c_str())) continue;
    if (setenv(entry.name.c_str(), entry.value.c_str(), 0) == 0) set_.push_back(entry.name);
  }
}

ScopedEnvironment::~ScopedEnvironment() {
  for (const std::string& name : set_) unsetenv(name.c_str());
}

bool hasRenderNode(const std::filesystem::path& folder) {
  std::error_code error;
  // A missing or unreadable folder fills error instead of throwing, and counts as having no render
  // node.
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    if (entry->path().filename().string().rfind("renderD", 0) == 0) return true;
  }
  return false;
}

std::vector<EnvironmentSwitch> webProcessSwitches(bool renderNode) {
  if (renderNode) return {};
  return {{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}, {"WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/dri/none"}};
}

}  // namespace webhost
