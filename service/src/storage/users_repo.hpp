#pragma once
#include <optional>
#include <string>

#include "storage/database.hpp"

namespace nodara::svc {

struct User {
  std::string id;
  std::string email;
  std::string name;
  std::string avatarUrl;
  std::string provider = "local";
  std::string globalRole = "user";
  std::optional<std::string> loginEmail;
  std::optional<std::string> passwordHash;
  bool loginEmailVerified = false;
  std::optional<std::string> githubId;
  std::optional<std::string> githubLogin;
  std::optional<std::string> githubScopes;
  std::string headline;
  std::optional<std::string> readmeContent;
  std::string linksJson = "{}";
  bool isBetaTester = false;
  std::string alias;
  bool showContactsPublicly = false;
  bool isSuspended = false;
  std::string suspensionReason;
  std::optional<std::int64_t> suspensionExpiresAt;
  std::optional<std::string> publicKey;
  std::int64_t tokenVersion = 0;  // sessions issued under another version are void
  bool githubApiOk = false;       // GitHub's API answered with the token of the last sign-in or link
};

// The address profiles and tokens show: the contact e-mail, else the sign-in one.
inline std::string contactEmail(const User& u) { return u.email.empty() && u.loginEmail ? *u.loginEmail : u.email; }

// The profile fields a user may change about themselves.
struct ProfileUpdate {
  std::optional<std::string> name, avatarUrl, headline, readmeContent, linksJson, alias;
  std::optional<bool> isBetaTester, showContactsPublicly;
};

class UsersRepo {
public:
  explicit UsersRepo(Database& db) : db_(db) {}

  std::optional<User> byId(const std::string& id);
  std::optional<User> byLoginEmail(const std::string& email);
  std::optional<User> byGithubId(const std::string& githubId);
  // Throws DbError{uniqueViolation} when the login e-mail or GitHub id is taken.
  void insert(const User& u);
  // Also ends every session issued before (bumps the token version).
  void setPassword(const std::string& id, const std::string& hash);
  // Ends every session of the account.
  void bumpTokenVersion(const std::string& id);
  // Sets the login e-mail (verified) and, if given, the password; the contact
  // e-mail follows when it was empty or equal to the previous login e-mail.
  // endSessions: a reset or an address change ends every earlier session too.
  void setVerifiedLogin(const std::string& id, const std::string& email, const std::optional<std::string>& hash,
                        bool endSessions = false);
  void updateUnverifiedRegistration(const std::string& id, const std::string& name, const std::string& hash);
  void linkGithub(const std::string& id, const std::string& githubId, const std::string& login,
                  const std::string& scopes);
  void updateGithubScopes(const std::string& id, const std::string& scopes);
  void unlinkGithub(const std::string& id);
  void updateProfile(const std::string& id, const ProfileUpdate& p);
  void setPublicKey(const std::string& id, const std::string& key);
  // Grants "owner" to the verified account with that login e-mail, if any.
  void grantOwner(const std::string& loginEmail);

private:
  std::optional<User> one(const char* where, const std::string& value);
  Database& db_;
};

}  // namespace nodara::svc
