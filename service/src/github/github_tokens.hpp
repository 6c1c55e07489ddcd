#pragma once
// The GitHub access token of each user's last GitHub sign-in or link, kept sealed
// (secretbox) with the key of the --github-token-key setting. Without that key no
// token is kept at all, rather than one stored in the clear.
#include <optional>
#include <string>

#include "storage/database.hpp"

namespace nodara::svc {

class GithubTokens {
public:
  // `key`: the setting's 32 bytes, or empty.
  GithubTokens(Database& db, std::string key);
  bool enabled() const { return !key_.empty(); }

  // A token sealed for keeping; "" when no key is set.
  std::string seal(const std::string& token) const;
  // The token inside a sealed value; absent when it does not open with this key.
  std::optional<std::string> open(const std::string& sealed) const;

  // Replaces the user's token with an already sealed one (as held during sign-in);
  // "" drops it, so a token of an earlier GitHub account never outlives a new sign-in.
  void replace(const std::string& userId, const std::string& sealed);
  // The user's token; absent when none is kept or it no longer opens with the key.
  std::optional<std::string> read(const std::string& userId);
  void forget(const std::string& userId);

private:
  Database& db_;
  std::string key_;
};

}  // namespace nodara::svc
