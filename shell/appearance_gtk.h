// Follows the desktop's light or dark appearance: the settings portal's colour scheme
// (org.freedesktop.appearance color-scheme, read and watched on the session bus) and GTK's own
// gtk-application-prefer-dark-theme. The window's standard controls follow too: GTK's setting is
// set to the appearance chosen.
#pragma once

#include <functional>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GCancellable GCancellable;

class AppearanceWatch {
public:
  // changed is called with the new appearance each time it flips (never from here).
  explicit AppearanceWatch(std::function<void(bool dark)> changed);
  ~AppearanceWatch();
  AppearanceWatch(const AppearanceWatch&) = delete;
  AppearanceWatch& operator=(const AppearanceWatch&) = delete;

  bool dark() const { return dark_; }

private:
  void portalSays(int scheme);
  void update();
  void setGtkPreference(bool dark);

  std::function<void(bool)> changed_;
  int portalScheme_ = 0;        // 0: no preference (or no portal)
  bool gtkPrefersDark_ = false; // as the desktop set it, not as this window did
  bool dark_ = false;
  bool settingOwn_ = false;
  unsigned long notify_ = 0;
  GDBusConnection* bus_ = nullptr;
  unsigned subscription_ = 0;
  GCancellable* cancellable_ = nullptr;
};
