/*
 * Backs the platform-neutral Key type with OpenSSL. RsaKey holds one EVP_PKEY, and Key's deleter
 * frees both. Generation and the PEM parsers create keys through wrap. private_key_pem,
 * public_key_text and the OAEP calls borrow a key by reference and reach it through key.pkey. Both
 * OAEP directions share run_oaep, and failures become CryptoError after OpenSSL's error queue is
 * drained or cleared.
 */
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <optional>

#include "crypto/base64.h"
#include "crypto/rsa_envelope.h"

namespace nodara::crypto {

// The key handle behind Key; RsaKeyFree releases pkey together with this struct.
struct RsaKey {
  EVP_PKEY* pkey;
};

// Frees the OpenSSL key, then the wrapper that wrap allocated with new.
void RsaKeyFree::operator()(RsaKey* key) const {
  EVP_PKEY_free(key->pkey);
  delete key;
}

namespace {

struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
using Bio = std::unique_ptr<BIO, BioFree>;
struct CtxFree {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_PKEY_CTX, CtxFree>;
struct Pkcs8Free {
  void operator()(PKCS8_PRIV_KEY_INFO* p) const { PKCS8_PRIV_KEY_INFO_free(p); }
};

// A null OpenSSL key becomes an empty Key, so callers test one condition for failure. An RsaKey
// made here always holds a non-null pkey.
Key wrap(EVP_PKEY* pkey) { return pkey ? Key(new RsaKey{pkey}) : Key(); }

// The most recent OpenSSL reason, and an empty error queue for the next call.
CryptoError openssl_error(const char* fallback) {
  unsigned long code = 0;
  for (unsigned long e; (e = ERR_get_error()) != 0;) code = e;
  const char* reason = code ? ERR_reason_error_string(code) : nullptr;
  return {reason ? reason : fallback};
}

std::string bio_text(BIO* bio) {
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<size_t>(n));
}

struct PemBlock {
  std::string label;
  std::string der;
};

std::optional<PemBlock> read_pem(const std::string& text) {
  Bio bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
  char* name = nullptr;
  char* header = nullptr;
  unsigned char* data = nullptr;
  long len = 0;
  if (!bio || PEM_read_bio(bio.get(), &name, &header, &data, &len) != 1) {
    ERR_clear_error();
    return std::nullopt;
  }
  PemBlock block{name, std::string(reinterpret_cast<char*>(data), static_cast<size_t>(len))};
  OPENSSL_free(name);
  OPENSSL_free(header);
  OPENSSL_clear_free(data, static_cast<size_t>(len));
  return block;
}

Ctx oaep_context(EVP_PKEY* key, bool encrypt) {
  Ctx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
  if (!ctx) return nullptr;
  const int init = encrypt ? EVP_PKEY_encrypt_init(ctx.get()) : EVP_PKEY_decrypt_init(ctx.get());
  if (init != 1 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) != 1 ||
      EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), EVP_sha256()) != 1 ||
      EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), EVP_sha256()) != 1) {
    return nullptr;
  }
  return ctx;
}

// Makes a size query and then the real call, for either direction. op is EVP_PKEY_encrypt or
// EVP_PKEY_decrypt, which share one signature, and what is the fallback message.
template <class Op>
Outcome<std::string> run_oaep(EVP_PKEY* key, bool encrypt, const std::string& input, Op op, const char* what) {
  Ctx ctx = oaep_context(key, encrypt);
  if (!ctx) return openssl_error("OAEP set-up failed");
  const auto* in = reinterpret_cast<const unsigned char*>(input.data());
  size_t out_len = 0;
  if (op(ctx.get(), nullptr, &out_len, in, input.size()) != 1) return openssl_error(what);
  std::string out(out_len, '\0');
  if (op(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &out_len, in, input.size()) != 1) {
    // A failed second call may leave partial output, possibly decrypted bytes, in the buffer, so
    // it is wiped before the string is freed.
    OPENSSL_cleanse(out.data(), out.size());
    return openssl_error(what);
  }
  out.resize(out_len);
  return out;
}

}  // namespace

Outcome<Key> generate_rsa_key() {
  Key key = wrap(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(2048)));  // e = 65537
  if (!key) return openssl_error("key generation failed");
  return key;
}

Outcome<std::string> private_key_pem(const RsaKey& key) {
  Bio bio(BIO_new(BIO_s_secmem()));
  // key is only borrowed. The secure-memory BIO holds the unencrypted PKCS#8 PEM while it is
  // produced.
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key.pkey, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    return openssl_error("PKCS#8 encoding failed");
  }
  return bio_text(bio.get());
}

Outcome<Key> parse_private_key_pem(const std::string& pem) {
  auto block = read_pem(pem);
  if (!block || block->label != "PRIVATE KEY") return CryptoError{"not a PKCS#8 PEM private key"};
  const auto* p = reinterpret_cast<const unsigned char*>(block->der.data());
  std::unique_ptr<PKCS8_PRIV_KEY_INFO, Pkcs8Free> info(
      d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(block->der.size())));
  // Wiped before any return, since the parsed DER holds the private numbers.
  OPENSSL_cleanse(block->der.data(), block->der.size());
  if (!info) return openssl_error("malformed PKCS#8 private key");
  Key key = wrap(EVP_PKCS82PKEY(info.get()));
  if (!key) return openssl_error("malformed PKCS#8 private key");
  // The key is already wrapped at this point, so returning the error still frees it through Key's
  // deleter.
  if (EVP_PKEY_get_base_id(key->pkey) != EVP_PKEY_RSA) return CryptoError{"the stored key is not an RSA key"};
  return key;
}

Outcome<std::string> public_key_text(const RsaKey& key) {
  unsigned char* der = nullptr;
  const int len = i2d_PublicKey(key.pkey, &der);  // PKCS#1 RSAPublicKey for an RSA key
  if (len <= 0) return openssl_error("PKCS#1 encoding failed");
  Bio bio(BIO_new(BIO_s_mem()));
  const int written = bio ? PEM_write_bio(bio.get(), "RSA PUBLIC KEY", "", der, len) : 0;
  OPENSSL_free(der);
  if (written <= 0) return openssl_error("PEM encoding failed");
  // Returns base64 of the complete PEM, header and footer lines included.
  return base64_encode(bio_text(bio.get()));
}

Outcome<Key> parse_public_key_pem(const std::string& pem) {
  auto block = read_pem(pem);
  // Each failure here keeps its own message; parse_public_key_text replaces them all with one
  // refusal.
  if (!block) return CryptoError{"no PEM block"};
  const auto* p = reinterpret_cast<const unsigned char*>(block->der.data());
  const long len = static_cast<long>(block->der.size());
  Key key;
  if (block->label == "RSA PUBLIC KEY") {
    key = wrap(d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, len));
  } else if (block->label == "PUBLIC KEY") {
    key = wrap(d2i_PUBKEY(nullptr, &p, len));
    if (key && EVP_PKEY_get_base_id(key->pkey) != EVP_PKEY_RSA) key.reset();  // rsaEncryption only
  }
  // Clears errors left by a failed d2i call, so they do not surface in a later openssl_error.
  ERR_clear_error();
  if (!key) return CryptoError{"not an RSA public key"};
  return key;
}

Outcome<std::string> oaep_encrypt(const RsaKey& key, const std::string& plaintext) {
  // The ciphertext is the size of the modulus, which is 256 bytes for the 2048-bit keys generated
  // here.
  return run_oaep(key.pkey, true, plaintext, EVP_PKEY_encrypt, "encryption failed");
}

Outcome<std::string> oaep_decrypt(const RsaKey& key, const std::string& ciphertext) {
  return run_oaep(key.pkey, false, ciphertext, EVP_PKEY_decrypt, "decryption failed");
}

}  // namespace nodara::crypto
