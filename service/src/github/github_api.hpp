#pragma once
// Calls to GitHub's API made with a user's own access token.
#include <nlohmann/json.hpp>
#include <string>

#include "settings.hpp"

namespace nodara::svc {

enum class GithubOutcome {
  Answered,
  Refused,  // 401: the token was revoked or has expired
  Failed,   // no answer, or any other refusal (rate limits, outages)
};

struct GithubAccountCheck {
  GithubOutcome outcome = GithubOutcome::Failed;
  std::string accountId;  // GitHub's numeric id of the token's account, as text
};

struct GithubRepoList {
  GithubOutcome outcome = GithubOutcome::Failed;
  nlohmann::json repos = nlohmann::json::array();  // [{repoUrl, name, description, fullName, isPrivate}]
};

// The most repositories one list holds (GitHub answers 100 to a page).
constexpr int kMaxGithubRepos = 2000;

// Whose token this is, asked of GitHub's user API.
GithubAccountCheck githubAccountOf(const Settings& s, const std::string& token);
// Every repository the token's account may see (owned, collaborating, organisations), most recently updated first.
GithubRepoList githubRepositories(const Settings& s, const std::string& token);

}  // namespace nodara::svc
