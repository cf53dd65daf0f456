// Switches the web engine reads from the environment while it starts, set only for as long as
// the engine reads them, so that nothing a user starts from the window inherits them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace webhost {

struct EnvironmentSwitch {
  std::string name;
  std::string value;
};

// Sets each switch the environment does not have yet (a value the user set stays as it is) and
// removes again exactly those it set when it goes.
class ScopedEnvironment {
public:
  explicit ScopedEnvironment(const std::vector<EnvironmentSwitch>& switches);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
  std::vector<std::string> set_;
};

// Whether the machine has a GPU render node (renderD128, renderD129... in the folder).
bool hasRenderNode(const std::filesystem::path& folder = "/dev/dri");

// What the engine is told while its web process starts. As it starts one, WebKit looks for the
// GPU its buffers could be shared through: it opens an OpenGL display in this process and asks
// it for its device (under a virtual display a software renderer: 150 ms on the main thread,
// before the web process is told to start, and 20 MiB, measured). This view never composites
// (hardware acceleration NEVER), so those buffers are never made; without a render node on the
// machine the answer can only be "none", and it is given here: no shared buffers, and a device
// file that names no device, which the engine takes for none. With a GPU nothing is changed.
std::vector<EnvironmentSwitch> webProcessSwitches(bool renderNode);

}  // namespace webhost
