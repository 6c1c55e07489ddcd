#pragma once
#include <optional>
#include <string>
#include <vector>

#include "storage/database.hpp"

namespace nodara::svc {

// A mailed one-time code waiting to be confirmed, one per request: a second
// registration or reset of the same address keeps its own code and password
// beside the first, and the code that is confirmed decides which one happens.
struct PendingCode {
  std::int64_t id = 0;
  std::string email;
  std::string purpose;  // "registration", "reset_password", "link_native", "update_email"
  std::optional<std::string> userId;
  std::string codeHash;
  std::optional<std::string> payload;  // e.g. the new password's hash
  std::optional<std::string> displayName;  // a registration's name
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
  std::optional<std::string> identity;  // the provider's answer (sealed), held until the person confirms
};

class AuthRepo {
public:
  explicit AuthRepo(Database& db) : db_(db) {}

  void addCode(const PendingCode& c);
  // A fresh code for the same request (resending); its wrong tries start again.
  void renewCode(std::int64_t id, const std::string& codeHash, std::int64_t expiresAt, std::int64_t sentAt);
  // The pending requests of an address with one of `purposes`, newest first.
  std::vector<PendingCode> codesFor(const std::string& email, const std::vector<std::string>& purposes);
  void countWrongTry(std::int64_t id);
  // Deletes the code only if it is still the one that was checked and is still alive
  // (unexpired, tries left) at the moment of deletion, so a code is spent once.
  bool consumeCode(std::int64_t id, const std::string& codeHash, std::int64_t now, int maxTries);
  // Once an address is registered, the other registration requests for it are moot.
  void dropRegistrations(const std::string& email);


  void putOAuthState(const OAuthState& s);
  std::optional<OAuthState> oauthState(const std::string& nonce);
  void completeOAuthState(const std::string& nonce, const std::string& userId);
  // Holds the provider's answer until the person confirms it in the browser. False
  // when the state already had an answer (a replayed callback).
  bool holdForConfirmation(const std::string& nonce, const std::string& sealedIdentity,
                           const std::string& confirmHash);
  // The held sign-in that `confirmHash` confirms; it can be claimed once only.
  std::optional<OAuthState> claimConfirmation(const std::string& confirmHash);
  void dropOAuthState(const std::string& nonce);
  // The user id of a completed sign-in for that poll state; removes it (handed out once).
  std::optional<std::string> takeCompletedSignIn(const std::string& pollState, std::int64_t notBefore);

  // Codes go when they expire, except a registration's request, which stays for
  // `registrationMaxAgeMs` so that signing in with its password can mail a new code.
  void purgeExpired(std::int64_t now, std::int64_t oauthMaxAgeMs, std::int64_t registrationMaxAgeMs);

private:
  Database& db_;
};



}  // namespace nodara::svc
