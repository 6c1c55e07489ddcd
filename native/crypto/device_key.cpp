#include <algorithm>
#include <thread>
#include <variant>
#include <vector>

#include "core/utf8.h"
#include "crypto/crypto_commands.h"
#include "crypto/rsa_envelope.h"
#include "crypto/secret_envelope.h"
#include "crypto/secure_wipe.h"
#include "platform/credential_store.h"

namespace nodara::crypto {
namespace {

// Key text leaves memory wiped, whatever path the call takes.
struct WipedString {
  std::string text;
  ~WipedString() { secure_wipe(text); }
};

CommandResult keypair_result(const RsaKey& key, bool is_new) {
  auto text = public_key_text(key);
  if (auto* e = std::get_if<CryptoError>(&text)) return CommandResult::error("Failed to encode public key: " + e->reason);
  Json result = Json::object();
  result["public_key_base64"] = std::get<std::string>(text);
  result["is_newly_generated"] = is_new;
  return CommandResult::value(std::move(result));
}

}  // namespace

CommandResult get_or_generate_keypair() {
  auto stored = platform::read_secret(kKeyService, kKeyAccount);
  if (auto* e = std::get_if<platform::CredentialError>(&stored);
      e && e->kind == platform::CredentialError::Kind::Unavailable) {
    return CommandResult::error("Failed to access OS keyring: " + e->reason);
  }
  if (auto* pem = std::get_if<std::string>(&stored)) {
    WipedString wiped{std::move(*pem)};
    auto key = parse_private_key_pem(wiped.text);
    if (auto* k = std::get_if<Key>(&key)) return keypair_result(**k, false);
  }
  // No entry, an unreadable one or text that is no such key: a new pair replaces it.
  auto generated = generate_rsa_key();
  if (auto* e = std::get_if<CryptoError>(&generated)) return CommandResult::error("Failed to generate RSA key: " + e->reason);
  Key key = std::move(std::get<Key>(generated));
  auto pem = private_key_pem(*key);
  if (auto* e = std::get_if<CryptoError>(&pem)) return CommandResult::error("Failed to encode private key: " + e->reason);
  WipedString wiped{std::move(std::get<std::string>(pem))};
  if (auto e = platform::write_secret(kKeyService, kKeyAccount, wiped.text)) {
    return CommandResult::error("Failed to store private key in keyring: " + e->reason);
  }
  return keypair_result(*key, true);
}

CommandResult encrypt_secret(const std::string& public_key_base64, const std::string& secret_text) {
  auto key = parse_public_key_text(public_key_base64);
  if (auto* e = std::get_if<CryptoError>(&key)) return CommandResult::error(e->reason);
  auto sealed = seal_envelope(*std::get<Key>(key), secret_text);
  if (auto* e = std::get_if<CryptoError>(&sealed)) return CommandResult::error("Failed to encrypt secret: " + e->reason);
  return CommandResult::value(std::get<std::string>(sealed));
}

namespace {

// The device's private key as read from the credential store right now, or the CommandError.
std::variant<Key, CommandResult> read_device_key() {
  auto stored = platform::read_secret(kKeyService, kKeyAccount);
  if (auto* e = std::get_if<platform::CredentialError>(&stored);
      e && e->kind == platform::CredentialError::Kind::Unavailable) {
    return CommandResult::error("Failed to access OS keyring: " + e->reason);
  }
  auto* pem = std::get_if<std::string>(&stored);
  if (!pem) return CommandResult::error("Private key not found in OS keyring. Cannot decrypt secret.");
  WipedString wiped{std::move(*pem)};
  auto key = parse_private_key_pem(wiped.text);
  if (auto* e = std::get_if<CryptoError>(&key)) return CommandResult::error("Failed to parse stored private key: " + e->reason);
  return std::move(std::get<Key>(key));
}

// Opens one envelope with `key`: the secret text, or the CommandError text of that envelope.
CommandResult open_with(const RsaKey& key, const std::string& encrypted_base64) {
  const auto ws = " \t\n\r\f\v";
  const auto b = encrypted_base64.find_first_not_of(ws);
  const std::string trimmed =
      b == std::string::npos ? "" : encrypted_base64.substr(b, encrypted_base64.find_last_not_of(ws) - b + 1);
  const auto sealed = parse_envelope(trimmed);
  if (!sealed) return CommandResult::error("Invalid base64 encrypted payload: invalid base64 text");
  auto opened = open_envelope(key, *sealed);
  if (auto* e = std::get_if<CryptoError>(&opened)) return CommandResult::error("Failed to decrypt secret: " + e->reason);
  WipedString plain{std::move(std::get<std::string>(opened))};
  if (!is_valid_utf8(plain.text)) return CommandResult::error("Decrypted secret is not valid UTF-8: invalid utf-8 sequence");
  return CommandResult::value(plain.text);
}

}  // namespace

CommandResult decrypt_secret(const std::string& encrypted_base64) {
  auto key = read_device_key();
  if (auto* failed = std::get_if<CommandResult>(&key)) return std::move(*failed);
  return open_with(*std::get<Key>(key), encrypted_base64);
}

CommandResult decrypt_secrets(const std::string& encrypted_base64_list) {
  Json envelopes;
  try {
    envelopes = Json::parse(encrypted_base64_list);
  } catch (const Json::parse_error&) {
    envelopes = nullptr;
  }
  const bool all_texts = envelopes.is_array() && std::all_of(envelopes.begin(), envelopes.end(),
                                                             [](const Json& e) { return e.is_string(); });
  if (!all_texts) return CommandResult::error("Invalid envelope list: expected a JSON array of texts");
  // One read of the stored key serves the whole list; like every call, this one reads it anew.
  auto key = read_device_key();
  if (auto* failed = std::get_if<CommandResult>(&key)) return std::move(*failed);
  // Each envelope costs one RSA private-key operation: a long list is shared out over the
  // cores (the key is only read by them; every operation has its own context).
  const RsaKey& device_key = *std::get<Key>(key);
  std::vector<Json> answers(envelopes.size());
  const auto open_range = [&](std::size_t from, std::size_t step) {
    for (std::size_t i = from; i < envelopes.size(); i += step) {
      auto opened = open_with(device_key, envelopes[i].get_ref<const std::string&>());
      Json answer = Json::object();
      if (opened.ok()) {
        answer["value"] = opened.json();
      } else {
        answer["error"] = opened.error_text();
      }
      answers[i] = std::move(answer);
    }
  };
  const std::size_t workers =
      std::min<std::size_t>({std::max(1u, std::thread::hardware_concurrency()), 4, envelopes.size() / 32 + 1});
  std::vector<std::thread> helpers;
  for (std::size_t w = 1; w < workers; ++w) helpers.emplace_back(open_range, w, workers);
  open_range(0, workers);
  for (auto& helper : helpers) helper.join();
  return CommandResult::value(Json(std::move(answers)));
}

}  // namespace nodara::crypto
