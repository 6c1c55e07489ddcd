#pragma once
// argon2id password hashes (libsodium's crypto_pwhash_str format).
#include <cstdint>
#include <string>

namespace nodara::svc {

class PasswordHasher {
public:
  // Zero selects libsodium's interactive limits.
  PasswordHasher(std::uint64_t opsLimit, std::uint64_t memLimit);
  std::string hash(const std::string& password) const;
  bool verify(const std::string& hash, const std::string& password) const;

private:
  std::uint64_t ops_;
  std::size_t mem_;
};

}  // namespace nodara::svc
