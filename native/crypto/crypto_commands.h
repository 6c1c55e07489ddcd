#pragma once
// The device key pair (private half in the OS credential store) and the secret
// envelope. Only the public key text and envelopes ever leave these functions.
#include <string>

#include "core/command_result.h"

namespace nodara::crypto {

inline constexpr const char* kKeyService = "nodara_local_store";
inline constexpr const char* kKeyAccount = "nodara_rsa_private_key";

CommandResult get_or_generate_keypair();
CommandResult encrypt_secret(const std::string& public_key_base64, const std::string& secret_text);
CommandResult decrypt_secret(const std::string& encrypted_base64);
// Opens many envelopes with one read of the stored key. `encrypted_base64_list` is a JSON array of
// envelope texts; the answer lists, in the same order, {"value": text} or {"error": CommandError
// text as decrypt_secret would give it}. A key that cannot be read fails the whole call.
CommandResult decrypt_secrets(const std::string& encrypted_base64_list);

}  // namespace nodara::crypto
