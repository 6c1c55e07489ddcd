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

}  // namespace nodara::crypto
