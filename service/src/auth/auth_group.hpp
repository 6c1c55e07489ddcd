#pragma once
// Accounts and sign-in: e-mail/password accounts with mailed codes, browser
// sign-in and linking with GitHub.
#include <string>

#include "auth/auth_repo.hpp"
#include "auth/code_rules.hpp"
#include "auth/password.hpp"
#include "github/github_tokens.hpp"
#include "group.hpp"

namespace nodara::svc {

std::unique_ptr<Group> makeAuthGroup(App& app);

class AuthGroup final : public Group {
public:
  explicit AuthGroup(App& app);
  void addRoutes(Router& r) override;
  void purge(std::int64_t nowMs) override;

  App& app;
  AuthRepo auth;
  PasswordHasher hasher;
  CodeRules codes;
  GithubTokens githubTokens;  // replaced at each confirmed GitHub sign-in or link, dropped at unlink
  std::string dummyHash;  // verified against when no account matches, so timing tells nothing
};

void addAccountRoutes(Router& r, AuthGroup& g);
void addGithubRoutes(Router& r, AuthGroup& g);

// Trimmed and lower-cased; throws a field error when it is not an address.
std::string normaliseEmail(const std::string& raw, const std::string& field);
void checkNewPassword(const std::string& password, const std::string& field);

}  // namespace nodara::svc
