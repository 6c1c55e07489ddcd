#include "auth/sign_in_code.hpp"

#include <openssl/sha.h>

namespace nodara::svc {

std::string signInCode(const std::string& state) {
  static const char* alphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(state.data()), state.size(), digest);
  std::string code;
  for (int i = 0; i < 8; ++i) {
    if (i == 4) code.push_back('-');
    code.push_back(alphabet[digest[i] % 32]);
  }
  return code;
}

}  // namespace nodara::svc
