/*
 * Hashes, issues and checks mailed six-digit codes. issue builds a PendingCode that holds only the
 * keyed hash, and check judges a typed code against a stored one in a fixed order.
 */
#include "auth/code_rules.hpp"

#include "util/random.hpp"

namespace nodara::svc {

// The "code:" prefix is part of the HMAC input, so a code's hash differs from a keyed hash of the
// bare digits; hex keeps it storable as text.
std::string CodeRules::hash(const std::string& code) const { return toHex(hmacSha256(key_, "code:" + code)); }

PendingCode CodeRules::issue(const std::string& email, const std::string& purpose, const std::string& code,
                             std::int64_t now) const {
  PendingCode p;
  p.email = email;
  p.purpose = purpose;
  p.codeHash = hash(code);
  p.expiresAt = now + ttlMs_;
  p.sentAt = now;
  return p;
}

bool CodeRules::wellFormed(const std::string& code) {
  if (code.size() != 6) return false;
  for (char c : code)
    if (c < '0' || c > '9') return false;
  return true;
}

CodeCheck CodeRules::check(const PendingCode& pending, const std::string& code, std::int64_t now) const {
  // Exhausted tries are reported before expiry, and the typed code is only compared while both
  // still allow it.
  if (pending.attempts >= kMaxWrongTries) return CodeCheck::TooManyTries;
  if (pending.expiresAt <= now) return CodeCheck::Expired;
  if (!wellFormed(code) || !constantTimeEquals(hash(code), pending.codeHash)) return CodeCheck::Wrong;
  return CodeCheck::Accepted;
}

}  // namespace nodara::svc
