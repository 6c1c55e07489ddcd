/*
 * Implements the key codecs and the OAEP envelope on OpenSSL, holding keys as Pkey handles and
 * using libsodium for base64. Keys come from generate_rsa_key or the PEM parsers. private_key_pem
 * and public_key_text turn them back into text, and oaep_encrypt and oaep_decrypt use them. Each
 * failing OpenSSL call is followed by openssl_error or ERR_clear_error, so a later call does not
 * report a stale reason from the thread's error queue.
 */
#include "crypto/rsa_envelope.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <sodium.h>

#include <optional>

#include "core/utf8.h"

namespace nodara::crypto {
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

// The most recent OpenSSL reason, and an empty error queue for the next call.
CryptoError openssl_error(const char* fallback) {
  unsigned long code = 0;
  for (unsigned long e; (e = ERR_get_error()) != 0;) code = e;
  const char* reason = code ? ERR_reason_error_string(code) : nullptr;
  return {reason ? reason : fallback};
}

// Copies the contents of a memory BIO by length, so no terminating NUL is needed.
std::string bio_text(BIO* bio) {
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<size_t>(n));
}

// One PEM block: its label and the decoded content.
struct PemBlock {
  std::string label;
  std::string der;
};

// Decodes only the first PEM block in the text; anything after it is ignored.
std::optional<PemBlock> read_pem(const std::string& text) {
  Bio bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
  char* name = nullptr;
  char* header = nullptr;
  unsigned char* data = nullptr;
  long len = 0;
  if (!bio || PEM_read_bio(bio.get(), &name, &header, &data, &len) != 1) {
    // PEM_read_bio queues an error on failure, for example on text with no BEGIN line. Clearing it
    // keeps it out of later openssl_error reports.
    ERR_clear_error();
    return std::nullopt;
  }
  PemBlock block{name, std::string(reinterpret_cast<char*>(data), static_cast<size_t>(len))};
  OPENSSL_free(name);
  OPENSSL_free(header);
  // The decoded bytes may be a private key, so OpenSSL's copy is wiped before it is released.
  // parse_private_key_pem wipes the copy held in block.der.
  OPENSSL_clear_free(data, static_cast<size_t>(len));
  return block;
}

// Sets up RSAES-OAEP with SHA-256 for both the label hash and MGF1. No label is set, so it stays
// empty. Any failed step returns null, and the unique_ptr frees the half-configured context.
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

}  // namespace

Outcome<Pkey> generate_rsa_key() {
  Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(2048)));  // e = 65537
  if (!key) return openssl_error("key generation failed");
  return key;
}

Outcome<std::string> private_key_pem(EVP_PKEY* key) {
  // The secure-memory BIO holds the PEM in OpenSSL's secure heap while it is built. The null
  // cipher and password mean the PKCS#8 is written unencrypted.
  Bio bio(BIO_new(BIO_s_secmem()));
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    return openssl_error("PKCS#8 encoding failed");
  }
  return bio_text(bio.get());
}

Outcome<Pkey> parse_private_key_pem(const std::string& pem) {
  auto block = read_pem(pem);
  // Only a plain PKCS#8 block passes. Labels such as "RSA PRIVATE KEY" or "ENCRYPTED PRIVATE KEY"
  // are refused here.
  if (!block || block->label != "PRIVATE KEY") return CryptoError{"not a PKCS#8 PEM private key"};
  const auto* p = reinterpret_cast<const unsigned char*>(block->der.data());
  std::unique_ptr<PKCS8_PRIV_KEY_INFO, Pkcs8Free> info(
      d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(block->der.size())));
  // The DER copy is wiped straight after parsing, whether or not the parse succeeded, and before
  // any early return.
  OPENSSL_cleanse(block->der.data(), block->der.size());
  if (!info) return openssl_error("malformed PKCS#8 private key");
  Pkey key(EVP_PKCS82PKEY(info.get()));
  if (!key) return openssl_error("malformed PKCS#8 private key");
  // PKCS#8 can hold other key types, so the algorithm is checked after conversion.
  if (EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) return CryptoError{"the stored key is not an RSA key"};
  return key;
}

Outcome<std::string> public_key_text(EVP_PKEY* key) {
  unsigned char* der = nullptr;
  const int len = i2d_PublicKey(key, &der);  // PKCS#1 RSAPublicKey for an RSA key
  if (len <= 0) return openssl_error("PKCS#1 encoding failed");
  Bio bio(BIO_new(BIO_s_mem()));
  // An empty header string writes no header lines. The whole PEM text, BEGIN and END lines
  // included, is what gets base64-encoded.
  const int written = bio ? PEM_write_bio(bio.get(), "RSA PUBLIC KEY", "", der, len) : 0;
  OPENSSL_free(der);
  if (written <= 0) return openssl_error("PEM encoding failed");
  return base64_encode(bio_text(bio.get()));
}

Outcome<Pkey> parse_public_key_text(const std::string& text) {
  const auto ws = " \t\n\r\f\v";
  const auto b = text.find_first_not_of(ws);
  const std::string trimmed = b == std::string::npos ? "" : text.substr(b, text.find_last_not_of(ws) - b + 1);
  std::string pem = trimmed;
  // Text that starts with a BEGIN line is used as PEM as it is. Anything else is tried as base64,
  // and the decoded bytes replace it only when they are valid UTF-8. Otherwise the trimmed text
  // reaches read_pem unchanged and fails there.
  if (!(trimmed.size() >= 10 && trimmed.rfind("-----BEGIN", 0) == 0)) {
    auto decoded = base64_decode(trimmed);
    if (auto* bytes = std::get_if<std::string>(&decoded); bytes && is_valid_utf8(*bytes)) pem = *bytes;
  }
  const CryptoError refused{"Failed to decode RSA public key as PKCS#1 or PKCS#8/SPKI PEM"};
  auto block = read_pem(pem);
  if (!block) return refused;
  const auto* p = reinterpret_cast<const unsigned char*>(block->der.data());
  const long len = static_cast<long>(block->der.size());
  Pkey key;
  // Any label other than these two leaves key null and ends in the refusal.
  if (block->label == "RSA PUBLIC KEY") {
    key.reset(d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, len));
  } else if (block->label == "PUBLIC KEY") {
    key.reset(d2i_PUBKEY(nullptr, &p, len));
    if (key && EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) key.reset();  // rsaEncryption only
  }
  // Discards errors queued by a failed d2i call, so the fixed refusal is the only report.
  ERR_clear_error();
  if (!key) return refused;
  return key;
}

Outcome<std::string> oaep_encrypt(EVP_PKEY* key, const std::string& plaintext) {
  Ctx ctx = oaep_context(key, true);
  if (!ctx) return openssl_error("OAEP set-up failed");
  const auto* in = reinterpret_cast<const unsigned char*>(plaintext.data());
  size_t out_len = 0;
  // The first call only asks for the output size; the second encrypts into a buffer of that size.
  if (EVP_PKEY_encrypt(ctx.get(), nullptr, &out_len, in, plaintext.size()) != 1) {
    return openssl_error("encryption failed");
  }
  std::string out(out_len, '\0');
  if (EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &out_len, in, plaintext.size()) !=
      1) {
    return openssl_error("encryption failed");
  }
  // The second call sets out_len to the bytes actually written, which can be fewer than the size
  // reported first.
  out.resize(out_len);
  return out;
}

Outcome<std::string> oaep_decrypt(EVP_PKEY* key, const std::string& ciphertext) {
  Ctx ctx = oaep_context(key, false);
  if (!ctx) return openssl_error("OAEP set-up failed");
  const auto* in = reinterpret_cast<const unsigned char*>(ciphertext.data());
  size_t out_len = 0;
  if (EVP_PKEY_decrypt(ctx.get(), nullptr, &out_len, in, ciphertext.size()) != 1) {
    return openssl_error("decryption failed");
  }
  std::string out(out_len, '\0');
  if (EVP_PKEY_decrypt(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &out_len, in, ciphertext.size()) !=
      1) {
    return openssl_error("decryption failed");
  }
  out.resize(out_len);
  return out;
}

std::string base64_encode(const std::string& bytes) {
  // sodium_base64_encoded_len counts the terminating NUL. So 3 input bytes give a 5-byte buffer
  // that holds 4 characters.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

Outcome<std::string> base64_decode(const std::string& text) {
  // Sets an upper bound on the decoded size: 8 characters allocate 9 bytes, and at most 6 of them
  // are written.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  size_t len = 0;
  const char* end = nullptr;
  // With no ignore set, whitespace or any other non-base64 character stops decoding early. The end
  // check turns that into an error instead of a partial result.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return CryptoError{"invalid base64 text"};
  }
  out.resize(len);
  return out;
}

}  // namespace nodara::crypto
