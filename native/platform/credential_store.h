#pragma once
// One named secret in the OS credential store, addressed by (service, account):
// the Secret Service through libsecret on Linux, a generic credential of the
// Windows Credential Manager on Windows. Secrets are UTF-8 text.
#include <optional>
#include <string>
#include <variant>

namespace nodara::platform {

struct CredentialError {
  enum class Kind {
    Unavailable,  // the store itself cannot be reached (no Secret Service, no logon session)
    Failed,       // the store answered but refused this operation
  };
  Kind kind;
  std::string reason;  // the store's own description; never holds the secret
};

struct CredentialMissing {};

std::variant<std::string, CredentialMissing, CredentialError> read_secret(const std::string& service,
                                                                          const std::string& account);

// Creates or replaces the secret.
std::optional<CredentialError> write_secret(const std::string& service, const std::string& account,
                                            const std::string& secret);

// Removing a secret that is not there succeeds.
std::optional<CredentialError> delete_secret(const std::string& service, const std::string& account);

}  // namespace nodara::platform
