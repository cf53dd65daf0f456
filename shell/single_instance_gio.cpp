#include "shell/single_instance_gio.h"

#include <gio/gio.h>

#include "shell/command_line.h"

SingleInstance::SingleInstance() : application_(g_application_new(kApplicationId, G_APPLICATION_HANDLES_OPEN)) {}

SingleInstance::~SingleInstance() {
  g_clear_object(&application_);
}

bool SingleInstance::claim(const std::optional<std::string>& document) {
  GError* error = nullptr;
  if (!g_application_register(application_, nullptr, &error)) {
    g_clear_error(&error);
    return true;
  }
  if (!g_application_get_is_remote(application_)) {
    g_signal_connect(application_, "open", G_CALLBACK(+[](GApplication*, GFile** files, gint count, gchar*, gpointer self) {
      auto* instance = static_cast<SingleInstance*>(self);
      // One document at a time: the first one named, as on the command line.
      gchar* path = count > 0 ? g_file_get_path(files[0]) : nullptr;
      if (path && instance->open_) instance->open_(path);
      g_free(path);
    }), this);
    g_signal_connect(application_, "activate", G_CALLBACK(+[](GApplication*, gpointer self) {
      auto* instance = static_cast<SingleInstance*>(self);
      if (instance->show_) instance->show_();
    }), this);
    return true;
  }
  if (document) {
    // Made absolute here: the running one has another current folder.
    GFile* file = g_file_new_for_path(std::filesystem::absolute(*document).c_str());
    g_application_open(application_, &file, 1, "");
    g_object_unref(file);
  } else {
    g_application_activate(application_);
  }
  // The request is on its way only once the connection has written it.
  GDBusConnection* bus = g_application_get_dbus_connection(application_);
  if (bus) g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  return false;
}

void SingleInstance::onRequests(std::function<void(const std::filesystem::path&)> open, std::function<void()> show) {
  open_ = std::move(open);
  show_ = std::move(show);
}
