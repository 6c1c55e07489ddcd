#pragma once
// The GitHub side of browser sign-in: code exchange and the account's identity.
#include <optional>
#include <string>

#include "settings.hpp"

namespace nodara::svc {

struct GithubIdentity {
  std::string id;
  std::string login;
  std::string name;
  std::string avatarUrl;
  std::string verifiedEmail;  // the primary address GitHub has verified, if it tells us
  std::string scopes;         // as granted, space separated
  std::string accessToken;    // in memory only: sealed into sealedToken before anything is stored
  std::string sealedToken;    // the access token sealed for keeping; "" when tokens are not kept
};

std::string githubAuthorizeUrl(const Settings& s, const std::string& nonce);
// Throws std::runtime_error with a text fit for the user's browser.
GithubIdentity githubIdentity(const Settings& s, const std::string& code);

}  // namespace nodara::svc
