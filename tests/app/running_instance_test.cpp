// The launcher's hand-off against a real bus: a private dbus-daemon and a GApplication holding
// Tessuro's name, as the running window holds it.
#include "app/running_instance.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/command_line.h"

namespace {

// Sets an environment variable (or, with null, removes it) until the end of the scope.
class Variable {
public:
  Variable(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~Variable() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

private:
  const char* name_;
  std::optional<std::string> old_;
};

class RunningInstance : public ::testing::Test {
protected:
  // One bus for the suite: GIO keeps the first session bus it connects to.
  static void SetUpTestSuite() {
    folder_ = new std::filesystem::path(std::filesystem::temp_directory_path() / ("tessuro-bus-" + std::to_string(getpid())));
    std::filesystem::create_directories(*folder_);
    const std::string command = "dbus-daemon --session --fork --print-address=1 --print-pid=1 --address=unix:path=" +
                                (*folder_ / "bus").string();
    FILE* out = ::popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    char line[512];
    if (std::fgets(line, sizeof line, out)) address_ = new std::string(line, std::strcspn(line, "\n"));
    if (std::fgets(line, sizeof line, out)) daemon_ = static_cast<pid_t>(std::atoi(line));
    ::pclose(out);
    ASSERT_TRUE(address_ && daemon_ > 0) << "dbus-daemon";
    setenv("DBUS_SESSION_BUS_ADDRESS", address_->c_str(), 1);
  }
  static void TearDownTestSuite() {
    if (daemon_ > 0) ::kill(daemon_, SIGTERM);
    std::error_code ignored;
    if (folder_) std::filesystem::remove_all(*folder_, ignored);
    delete folder_;
    delete address_;
  }

  // A GApplication holding the name, recording what it is asked.
  struct Application {
    GApplication* application = g_application_new(kApplicationId, G_APPLICATION_HANDLES_OPEN);
    std::vector<std::string> opened;
    int activated = 0;
    Application() {
      g_signal_connect(application, "open", G_CALLBACK(+[](GApplication*, GFile** files, gint count, gchar*, gpointer self) {
        for (gint i = 0; i < count; ++i) {
          gchar* path = g_file_get_path(files[i]);
          static_cast<Application*>(self)->opened.emplace_back(path ? path : "");
          g_free(path);
        }
      }), this);
      g_signal_connect(application, "activate", G_CALLBACK(+[](GApplication*, gpointer self) {
        ++static_cast<Application*>(self)->activated;
      }), this);
      EXPECT_TRUE(g_application_register(application, nullptr, nullptr));
      EXPECT_FALSE(g_application_get_is_remote(application));
    }
    ~Application() {
      g_object_unref(application);
      // The name is given back once the object is gone: let the bus hear it.
      for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
    }
  };

  // The hand-off from another thread, while this one answers as the running window would.
  static bool handOver(const char* document) {
    std::atomic<bool> done = false;
    bool handed = false;
    std::thread caller([&] {
      handed = handToRunningInstance(document);
      done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done && std::chrono::steady_clock::now() < deadline) {
      if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    caller.join();
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    return handed;
  }

  static inline std::filesystem::path* folder_ = nullptr;
  static inline std::string* address_ = nullptr;
  static inline pid_t daemon_ = 0;
};

TEST_F(RunningInstance, HandsTheDocumentAsAnAbsolutePath) {
  Application running;
  const std::filesystem::path here = std::filesystem::current_path();
  struct Case {
    std::string argument;
    std::filesystem::path opened;
  };
  const Case cases[] = {
      {"/tmp/Señal uno #2?.md", "/tmp/Señal uno #2?.md"},
      {"notas/../Informe 100%.md", here / "Informe 100%.md"},
      {"a.md", here / "a.md"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    running.opened.clear();
    EXPECT_TRUE(handOver(c.argument.c_str()));
    EXPECT_EQ(running.opened, std::vector<std::string>{c.opened.string()});
  }
  EXPECT_EQ(running.activated, 0);
  EXPECT_TRUE(handOver(nullptr));
  EXPECT_EQ(running.activated, 1);
}

TEST_F(RunningInstance, FindsTheBusInTheRuntimeFolder) {
  Application running;
  const Variable noAddress("DBUS_SESSION_BUS_ADDRESS", nullptr);
  const Variable runtime("XDG_RUNTIME_DIR", folder_->c_str());
  EXPECT_TRUE(handOver("/tmp/b.md"));
  EXPECT_EQ(running.opened, std::vector<std::string>{"/tmp/b.md"});
}

// Then the window program starts on its own.
TEST_F(RunningInstance, NothingIsHandedWithoutARunningTessuroOrABus) {
  EXPECT_FALSE(handOver("/tmp/c.md")) << "nobody holds the name";
  const Variable disabled("DBUS_SESSION_BUS_ADDRESS", "disabled:");
  EXPECT_FALSE(handOver("/tmp/c.md"));
  const Variable elsewhere("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (*folder_ / "nobody").string()).c_str());
  EXPECT_FALSE(handOver("/tmp/c.md"));
}

}  // namespace
