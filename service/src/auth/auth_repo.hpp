#pragma once
#include <optional>
#include <string>
#include <vector>

#include "storage/database.hpp"

namespace nodara::svc {

// A mailed one-time code waiting to be confirmed. One per (e-mail, purpose).
struct PendingCode {
  std::string email;
  std::string purpose;  // "registration", "reset_password", "link_native", "update_email"
  std::optional<std::string> userId;
  std::string codeHash;
  std::optional<std::string> payload;  // e.g. the new password's hash
  std::int64_t expiresAt = 0;
  int attempts = 0;
  std::int64_t sentAt = 0;
};

struct OAuthState {
  std::string nonce;
  std::optional<std::string> pollState;
  std::string purpose;  // "signin" or "link"
  std::optional<std::string> userId;
  std::optional<std::string> resultUserId;
  std::int64_t createdAt = 0;
};

class AuthRepo {
public:
  explicit AuthRepo(Database& db) : db_(db) {}

  void putCode(const PendingCode& c);
  std::optional<PendingCode> code(const std::string& email, const std::string& purpose);
  std::vector<PendingCode> codesFor(const std::string& email);
  void countWrongTry(const std::string& email, const std::string& purpose);
  // Deletes the code only if it is still the one that was checked, so a code is spent once.
  bool consumeCode(const std::string& email, const std::string& purpose, const std::string& codeHash);


  void putOAuthState(const OAuthState& s);
  std::optional<OAuthState> oauthState(const std::string& nonce);
  void completeOAuthState(const std::string& nonce, const std::string& userId);
  // The user id of a completed sign-in for that poll state; removes it (handed out once).
  std::optional<std::string> takeCompletedSignIn(const std::string& pollState, std::int64_t notBefore);

  void purgeExpired(std::int64_t now, std::int64_t oauthMaxAgeMs);

private:
  Database& db_;
};



}  // namespace nodara::svc
