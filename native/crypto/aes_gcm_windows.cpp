// CNG's AES in GCM chaining mode and its system-preferred random generator.
#include <windows.h>
#include <bcrypt.h>

#include <cstdio>

#include "crypto/aes_gcm.h"
#include "crypto/secure_wipe.h"

namespace nodara::crypto {
namespace {

std::string status_text(const char* what, NTSTATUS status) {
  char code[16];
  std::snprintf(code, sizeof code, "%08lX", static_cast<unsigned long>(status));
  return std::string(what) + " (NTSTATUS 0x" + code + ")";
}

BCRYPT_ALG_HANDLE gcm_provider() {
  static BCRYPT_ALG_HANDLE provider = [] {
    BCRYPT_ALG_HANDLE h = nullptr;
    if (BCryptOpenAlgorithmProvider(&h, BCRYPT_AES_ALGORITHM, nullptr, 0) != 0) return BCRYPT_ALG_HANDLE{};
    if (BCryptSetProperty(h, BCRYPT_CHAINING_MODE, reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_GCM)),
                          sizeof(BCRYPT_CHAIN_MODE_GCM), 0) != 0) {
      BCryptCloseAlgorithmProvider(h, 0);
      return BCRYPT_ALG_HANDLE{};
    }
    return h;
  }();
  return provider;
}

PUCHAR bytes(const std::string& s) { return reinterpret_cast<PUCHAR>(const_cast<char*>(s.data())); }

Outcome<std::string> run_gcm(const std::string& key, const std::string& nonce, const std::string& input, bool encrypt) {
  if (key.size() != kAesKeyBytes || nonce.size() != kGcmNonceBytes) return CryptoError{"AES-GCM set-up failed"};
  if (!encrypt && input.size() < kGcmTagBytes) return CryptoError{"sealed value shorter than its tag"};
  if (!gcm_provider()) return CryptoError{"AES-GCM is not available"};
  BCRYPT_KEY_HANDLE handle = nullptr;
  NTSTATUS s = BCryptGenerateSymmetricKey(gcm_provider(), &handle, nullptr, 0, bytes(key), static_cast<ULONG>(key.size()), 0);
  if (s != 0) return CryptoError{status_text("AES key import failed", s)};

  const size_t body = encrypt ? input.size() : input.size() - kGcmTagBytes;
  std::string tag = encrypt ? std::string(kGcmTagBytes, '\0') : input.substr(body);
  BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info;
  BCRYPT_INIT_AUTH_MODE_INFO(info);
  info.pbNonce = bytes(nonce);
  info.cbNonce = static_cast<ULONG>(nonce.size());
  info.pbTag = bytes(tag);
  info.cbTag = static_cast<ULONG>(tag.size());
  std::string out(body, '\0');
  ULONG written = 0;
  auto op = encrypt ? BCryptEncrypt : BCryptDecrypt;
  s = op(handle, bytes(input), static_cast<ULONG>(body), &info, nullptr, 0, bytes(out), static_cast<ULONG>(out.size()),
         &written, 0);
  BCryptDestroyKey(handle);
  if (s != 0) {
    secure_wipe(out);
    return CryptoError{status_text(encrypt ? "AES-GCM encryption failed" : "AES-GCM authentication failed", s)};
  }
  out.resize(written);
  if (encrypt) out += tag;
  return out;
}

}  // namespace

Outcome<std::string> random_bytes(size_t count) {
  std::string out(count, '\0');
  const NTSTATUS s = BCryptGenRandom(nullptr, bytes(out), static_cast<ULONG>(count), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (s != 0) return CryptoError{status_text("random generator failed", s)};
  return out;
}

Outcome<std::string> aes_gcm_seal(const std::string& key, const std::string& nonce, const std::string& plaintext) {
  return run_gcm(key, nonce, plaintext, true);
}

Outcome<std::string> aes_gcm_open(const std::string& key, const std::string& nonce, const std::string& sealed) {
  return run_gcm(key, nonce, sealed, false);
}

}  // namespace nodara::crypto
