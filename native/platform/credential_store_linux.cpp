// Secret Service (GNOME Keyring, KWallet) through libsecret.
#include "platform/credential_store.h"

#include <libsecret/secret.h>

#include <memory>

namespace nodara::platform {
namespace {

// Built once on first call and shared by read_secret, write_secret and delete_secret, so all three
// match items by the same schema name and the same two string attributes.
const SecretSchema* schema() {
  static const SecretSchema s = [] {
    SecretSchema v{};
    v.name = "org.nodara.Credential";
    v.flags = SECRET_SCHEMA_NONE;
    v.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    v.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    // The attribute list ends at the first entry with a null name; without this terminator
    // libsecret would read past the two real attributes.
    v.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return v;
  }();
  return &s;
}

// Deleter for ErrorPtr, so each GError a call reports is freed on every return path.
struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// D-Bus failures (no session bus, no org.freedesktop.secrets) mean the store is unreachable.
CredentialError to_error(const GError* e) {
  // G_IO_ERROR is counted with D-Bus errors as unreachable; any other domain becomes Failed.
  const bool unreachable = e->domain == G_DBUS_ERROR || e->domain == G_IO_ERROR;
  return {unreachable ? CredentialError::Kind::Unavailable : CredentialError::Kind::Failed,
          e->message ? e->message : "unknown Secret Service error"};
}

}  // namespace

std::variant<std::string, CredentialMissing, CredentialError> read_secret(const std::string& service,
                                                                          const std::string& account) {
  GError* raw = nullptr;
  gchar* secret = secret_password_lookup_sync(schema(), nullptr, &raw, "service", service.c_str(), "account",
                                              account.c_str(), nullptr);
  ErrorPtr err(raw);
  // The error is checked before the result, because a failed lookup also returns null and must not
  // be reported as a missing item.
  if (err) return to_error(err.get());
  if (!secret) return CredentialMissing{};
  std::string value(secret);
  secret_password_free(secret);  // wipes the copy libsecret kept
  return value;
}

std::optional<CredentialError> write_secret(const std::string& service, const std::string& account,
                                            const std::string& secret) {
  GError* raw = nullptr;
  // Display label only, not used for matching: service "api" and account "deploy" give "api /
  // deploy".
  const std::string label = service + " / " + account;
  const gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                                                 nullptr, &raw, "service", service.c_str(), "account",
                                                 account.c_str(), nullptr);
  ErrorPtr err(raw);
  if (err) return to_error(err.get());
  if (!ok) return CredentialError{CredentialError::Kind::Failed, "the Secret Service did not store the item"};
  return std::nullopt;
}

std::optional<CredentialError> delete_secret(const std::string& service, const std::string& account) {
  GError* raw = nullptr;
  // The returned flag, which only tells whether any item matched, is not read, so deleting an
  // absent item succeeds.
  secret_password_clear_sync(schema(), nullptr, &raw, "service", service.c_str(), "account", account.c_str(),
                             nullptr);
  ErrorPtr err(raw);
  if (err) return to_error(err.get());
  return std::nullopt;
}

}  // namespace nodara::platform
