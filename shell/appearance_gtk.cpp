/*
 * Merges the portal's colour scheme and GTK's dark setting into one flag and reports when that
 * flag flips. The constructor takes GTK's value first, then subscribes to the portal's changes and
 * asks for its current value without blocking on the answer. Both portal routes pass through
 * portalSays to update, which a change of GTK's setting reaches directly. update also writes the
 * outcome back to GTK, and settingOwn_ keeps that write from being taken for the desktop's wish.
 */
#include "shell/appearance_gtk.h"

#include <gtk/gtk.h>

#include "shell/palette.h"

namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";
constexpr const char* kGtkDark = "gtk-application-prefer-dark-theme";

// The portal's value, however deep in variants older portals wrap it; 0 when it is no number.
int schemeOf(GVariant* value) {
  // Takes a reference of its own so the loop can release each layer alike while the caller keeps
  // value. A uint32 1 inside two variants takes two rounds and gives 1.
  GVariant* inner = g_variant_ref(value);
  while (g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
    GVariant* next = g_variant_get_variant(inner);
    g_variant_unref(inner);
    inner = next;
  }
  const int scheme = g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32) ? static_cast<int>(g_variant_get_uint32(inner)) : 0;
  g_variant_unref(inner);
  return scheme;
}

}  // namespace

AppearanceWatch::AppearanceWatch(std::function<void(bool dark)> changed)
    : changed_(std::move(changed)), cancellable_(g_cancellable_new()) {
  GtkSettings* settings = gtk_settings_get_default();
  gboolean gtkDark = FALSE;
  // GTK has no default settings object without a display; the GTK preference then stays light.
  if (settings) {
    g_object_get(settings, kGtkDark, &gtkDark, nullptr);
    notify_ = g_signal_connect(settings, "notify::gtk-application-prefer-dark-theme",
                               G_CALLBACK(+[](GObject* object, GParamSpec*, gpointer self) {
                                 auto* watch = static_cast<AppearanceWatch*>(self);
                                 // g_object_set emits this notification before it returns, so a
                                 // write from setGtkPreference arrives with the flag still set.
                                 // Without this return the window's own choice would replace the
                                 // desktop's in gtkPrefersDark_.
                                 if (watch->settingOwn_) return;
                                 gboolean value = FALSE;
                                 g_object_get(object, kGtkDark, &value, nullptr);
                                 watch->gtkPrefersDark_ = value;
                                 watch->update();
                               }), this);
  }
  gtkPrefersDark_ = gtkDark;
  // Sets the starting value without calling changed_; the portal has not answered yet, so its
  // scheme still counts as 0.
  dark_ = prefersDark(portalScheme_, gtkPrefersDark_);

  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  // Without a session bus only GTK's setting is followed; subscription_ stays 0 and the destructor
  // skips it.
  if (!bus_) return;
  // Subscribed before the current value is requested, so a change in between is not lost. The bus
  // filters on the first argument, the namespace; the key is left for the handler to compare.
  subscription_ = g_dbus_connection_signal_subscribe(
      bus_, kPortal, kSettings, "SettingChanged", kPortalPath, kNamespace, G_DBUS_SIGNAL_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters, gpointer self) {
        const gchar* group = nullptr;
        const gchar* key = nullptr;
        GVariant* value = nullptr;
        // "&s" borrows the strings from parameters, but "v" returns a new reference, which is
        // released below.
        g_variant_get(parameters, "(&s&sv)", &group, &key, &value);
        if (g_strcmp0(group, kNamespace) == 0 && g_strcmp0(key, kKey) == 0)
          static_cast<AppearanceWatch*>(self)->portalSays(schemeOf(value));
        g_variant_unref(value);
      },
      this, nullptr);
  // Asked without waiting: the window does not wait for a portal that may first have to start.
  g_dbus_connection_call(bus_, kPortal, kPortalPath, kSettings, "Read", g_variant_new("(ss)", kNamespace, kKey),
                         G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable_,
                         +[](GObject* source, GAsyncResult* result, gpointer self) {
                           GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
                           // self must not be used before this test: after a cancellation the
                           // callback can run when the object is already destroyed.
                           if (!reply) return;  // no portal, or cancelled with the window
                           GVariant* value = nullptr;
                           g_variant_get(reply, "(v)", &value);
                           static_cast<AppearanceWatch*>(self)->portalSays(schemeOf(value));
                           g_variant_unref(value);
                           g_variant_unref(reply);
                         },
                         this);
}

AppearanceWatch::~AppearanceWatch() {
  // Makes a read still under way finish without a reply, so its callback never reaches this
  // object.
  g_cancellable_cancel(cancellable_);
  g_clear_object(&cancellable_);
  // Needs bus_, so the connection is released only afterwards.
  if (subscription_) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
  g_clear_object(&bus_);
  if (notify_) g_signal_handler_disconnect(gtk_settings_get_default(), notify_);
}

void AppearanceWatch::portalSays(int scheme) {
  portalScheme_ = scheme;
  update();
}

void AppearanceWatch::update() {
  const bool dark = prefersDark(portalScheme_, gtkPrefersDark_);
  // Done even when the result does not flip, since the desktop may have just changed GTK's setting
  // away from it.
  setGtkPreference(dark);
  if (dark == dark_) return;
  // Stored before the call, so a callback that asks dark() gets the new value.
  dark_ = dark;
  if (changed_) changed_(dark_);
}

void AppearanceWatch::setGtkPreference(bool dark) {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;
  // Each set reloads the theme: only a change is set.
  gboolean current = FALSE;
  g_object_get(settings, kGtkDark, &current, nullptr);
  if (static_cast<bool>(current) == dark) return;
  settingOwn_ = true;
  g_object_set(settings, kGtkDark, dark ? TRUE : FALSE, nullptr);
  settingOwn_ = false;
}
