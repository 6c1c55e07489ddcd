#pragma once
// Rules for mailed one-time codes: six digits, single use, a limited lifetime
// and at most five wrong tries.
#include <cstdint>
#include <string>

#include "auth/auth_repo.hpp"

namespace nodara::svc {

enum class CodeCheck { Accepted, Wrong, Expired, TooManyTries };

class CodeRules {
public:
  static constexpr int kMaxWrongTries = 5;

  CodeRules(std::string key, std::int64_t ttlMs) : key_(std::move(key)), ttlMs_(ttlMs) {}
  // Codes are kept as keyed hashes, so a copy of the database does not hand them out.
  std::string hash(const std::string& code) const;
  PendingCode issue(const std::string& email, const std::string& purpose, const std::string& code,
                    std::int64_t now) const;
  CodeCheck check(const PendingCode& pending, const std::string& code, std::int64_t now) const;
  static bool wellFormed(const std::string& code);

private:
  std::string key_;
  std::int64_t ttlMs_;
};

}  // namespace nodara::svc
