#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

#include "crypto/aes_gcm.h"

namespace nodara::crypto {
namespace {

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

const unsigned char* bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }
unsigned char* bytes(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

CryptoError failed(const char* what) {
  ERR_clear_error();
  return {what};
}

CipherCtx gcm_context(const std::string& key, const std::string& nonce, bool encrypt) {
  if (key.size() != kAesKeyBytes || nonce.size() != kGcmNonceBytes) return nullptr;
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr) != 1 ||
      EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, bytes(key), bytes(nonce), encrypt ? 1 : 0) != 1) {
    return nullptr;
  }
  return ctx;
}

}  // namespace

Outcome<std::string> random_bytes(size_t count) {
  std::string out(count, '\0');
  if (RAND_bytes(bytes(out), static_cast<int>(count)) != 1) return failed("random generator failed");
  return out;
}

Outcome<std::string> aes_gcm_seal(const std::string& key, const std::string& nonce, const std::string& plaintext) {
  CipherCtx ctx = gcm_context(key, nonce, true);
  if (!ctx) return failed("AES-GCM set-up failed");
  std::string out(plaintext.size() + kGcmTagBytes, '\0');
  int len = 0, tail = 0;
  if (EVP_EncryptUpdate(ctx.get(), bytes(out), &len, bytes(plaintext), static_cast<int>(plaintext.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), bytes(out) + len, &tail) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kGcmTagBytes), bytes(out) + len + tail) != 1) {
    return failed("AES-GCM encryption failed");
  }
  out.resize(static_cast<size_t>(len + tail) + kGcmTagBytes);
  return out;
}

Outcome<std::string> aes_gcm_open(const std::string& key, const std::string& nonce, const std::string& sealed) {
  if (sealed.size() < kGcmTagBytes) return CryptoError{"sealed value shorter than its tag"};
  CipherCtx ctx = gcm_context(key, nonce, false);
  if (!ctx) return failed("AES-GCM set-up failed");
  const size_t body = sealed.size() - kGcmTagBytes;
  std::string tag = sealed.substr(body);
  std::string out(body, '\0');
  int len = 0, tail = 0;
  if (EVP_DecryptUpdate(ctx.get(), bytes(out), &len, bytes(sealed), static_cast<int>(body)) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kGcmTagBytes), bytes(tag)) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), bytes(out) + len, &tail) != 1) {
    OPENSSL_cleanse(out.data(), out.size());
    return failed("AES-GCM authentication failed");
  }
  out.resize(static_cast<size_t>(len + tail));
  return out;
}

}  // namespace nodara::crypto
