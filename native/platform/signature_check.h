#pragma once
// Checks that a downloaded installer comes from the application's publisher.
// Linux: an Ed25519 signature (64 raw bytes) over the whole file, detached and
// downloaded beside it, checked against the publisher's public key (PEM).
// Windows: the file's own Authenticode signature (WinVerifyTrust), whose signer
// certificate's subject name must equal the publisher's name.
#include <filesystem>
#include <optional>
#include <string>

namespace nodara::platform {

// Whether verification needs a detached signature file.
bool signature_is_detached();

// Nothing on success, otherwise why the check failed.
std::optional<std::string> verify_publisher_signature(const std::filesystem::path& file,
                                                      const std::string& detached_signature,
                                                      const std::string& publisher);

}  // namespace nodara::platform
