/*
 * Hashes and checks passwords in libsodium's argon2id string format, using the limits fixed when
 * the object is built.
 */
#include "auth/password.hpp"

#include <sodium.h>

#include <stdexcept>

namespace nodara::svc {

PasswordHasher::PasswordHasher(std::uint64_t opsLimit, std::uint64_t memLimit)
    : ops_(opsLimit ? opsLimit : crypto_pwhash_OPSLIMIT_INTERACTIVE),
      mem_(memLimit ? static_cast<std::size_t>(memLimit) : crypto_pwhash_MEMLIMIT_INTERACTIVE) {}

std::string PasswordHasher::hash(const std::string& password) const {
  char out[crypto_pwhash_STRBYTES];
  // The output is a NUL-terminated string that embeds the algorithm, limits and salt, so verify
  // needs nothing else.
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), ops_, mem_, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw std::runtime_error("password hashing ran out of memory");
  }
  return out;
}

bool PasswordHasher::verify(const std::string& hash, const std::string& password) const {
  // A stored hash must be non-empty and must fit, with its NUL, in crypto_pwhash_STRBYTES;
  // anything else fails without calling libsodium.
  if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

}  // namespace nodara::svc
