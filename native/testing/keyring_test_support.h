#pragma once
// A keyring daemon unlocked with an empty password has only the in-memory
// session collection, and the "default" alias points nowhere (the suites'
// with_keyring unlocks with a password, so there the login collection exists).
// Tests that store secrets first make sure of a default collection, creating
// one through gnome-keyring's own non-interactive call where it is missing, as
// no user is there to answer a creation prompt. Test code only.
#include <gio/gio.h>

#include <string>

namespace nodara::testing_support {

// Empty on success, otherwise what went wrong.
inline std::string ensure_default_keyring_collection() {
  GError* err = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  if (!bus) {
    std::string why = err->message;
    g_error_free(err);
    return why;
  }
  auto call = [&](const char* iface, const char* method, GVariant* args, const char* reply) -> GVariant* {
    return g_dbus_connection_call_sync(bus, "org.freedesktop.secrets", "/org/freedesktop/secrets", iface, method, args,
                                       G_VARIANT_TYPE(reply), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &err);
  };
  const char* service = "org.freedesktop.Secret.Service";
  std::string failure;
  if (GVariant* alias = call(service, "ReadAlias", g_variant_new("(s)", "default"), "(o)")) {
    const gchar* path = nullptr;
    g_variant_get(alias, "(&o)", &path);
    const bool exists = std::string(path) != "/";
    g_variant_unref(alias);
    if (exists) {
      g_object_unref(bus);
      return {};
    }
  }
  // The session lives as long as this process's bus connection, which GIO keeps open.
  GVariant* opened = err ? nullptr
                         : call(service, "OpenSession", g_variant_new("(sv)", "plain", g_variant_new_string("")), "(vo)");
  GVariant* created = nullptr;
  if (opened) {
    GVariant* output = nullptr;
    const gchar* session = nullptr;
    g_variant_get(opened, "(v&o)", &output, &session);
    GVariantBuilder props;
    g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&props, "{sv}", "org.freedesktop.Secret.Collection.Label", g_variant_new_string("login"));
    static const char kPassword[] = "";  // as the daemon was unlocked, so a later session opens it too
    GVariant* master = g_variant_new(
        "(o@ay@ays)", session, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, kPassword, sizeof kPassword - 1, 1), "text/plain");
    created = call("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "CreateWithMasterPassword",
                   g_variant_new("(a{sv}@(oayays))", &props, master), "(o)");
    g_variant_unref(output);
    g_variant_unref(opened);
  }
  if (created) {
    const gchar* collection = nullptr;
    g_variant_get(created, "(&o)", &collection);
    if (GVariant* set = call(service, "SetAlias", g_variant_new("(so)", "default", collection), "()")) {
      g_variant_unref(set);
    }
    g_variant_unref(created);
  }
  if (err) {
    failure = err->message;
    g_error_free(err);
  }
  g_object_unref(bus);
  return failure;
}

}  // namespace nodara::testing_support
