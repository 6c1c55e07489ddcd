/*
 * Verifies an installer by loading the publisher's PEM public key, requiring it to be Ed25519 and
 * the detached signature to be exactly 64 bytes, reading the whole file into memory and running
 * one-shot EVP_DigestVerify over it. Each OpenSSL object is owned by a unique_ptr with its own
 * deleter, so every early return frees what was made. Any failure returns a sentence saying why;
 * success returns nothing.
 */
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "platform/signature_check.h"

namespace nodara::platform {
namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

}  // namespace

// A detached signature file is always required on Linux.
bool signature_is_detached() { return true; }

std::optional<std::string> verify_publisher_signature(const std::filesystem::path& file,
                                                      const std::string& detached_signature,
                                                      const std::string& publisher) {
  if (publisher.empty()) return "no publisher key is configured";
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(publisher.data(), static_cast<int>(publisher.size())));
  std::unique_ptr<EVP_PKEY, PkeyFree> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
  if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519) return "the publisher key is not an Ed25519 key";
  if (detached_signature.size() != 64) return "the signature is not a 64-byte Ed25519 signature";

  std::ifstream in(file, std::ios::binary);
  if (!in) return "the downloaded file cannot be read";
  // Ed25519 signs the message in one pass; installers are small enough to hold.
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return "the downloaded file cannot be read";

  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  // The digest argument stays null because Ed25519 hashes internally, and EVP_DigestVerify then
  // takes the whole message in one call.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    return "the signature check could not start";
  }
  const int ok = EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(detached_signature.data()),
                                  detached_signature.size(), reinterpret_cast<const unsigned char*>(data.data()),
                                  data.size());
  // Only 1 means a valid signature; 0 and negative results both count as a mismatch.
  if (ok != 1) return "the signature does not match the publisher's key";
  return std::nullopt;
}

}  // namespace nodara::platform
