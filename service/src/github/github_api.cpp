/*
 * Makes GET calls to GitHub's API with a user's token and reduces each reply to an outcome: 200 is
 * Answered, 401 Refused, anything else Failed. A 200 whose body has an unexpected shape also
 * counts as Failed. Repository lists are read page by page up to kMaxGithubRepos.
 */
#include "github/github_api.hpp"

#include "util/http_client.hpp"

namespace nodara::svc {
namespace {

using nlohmann::json;

std::vector<std::string> headersFor(const std::string& token) {
  // Sends the token as a bearer credential with GitHub's JSON media type and a fixed API version
  // header.
  return {"Authorization: Bearer " + token, "Accept: application/vnd.github+json", "X-GitHub-Api-Version: 2022-11-28"};
}

GithubOutcome outcomeOf(const HttpReply& reply) {
  if (reply.status == 200) return GithubOutcome::Answered;
  // Any status but 200 and 401, such as 403 or 500, is Failed.
  return reply.status == 401 ? GithubOutcome::Refused : GithubOutcome::Failed;
}

std::string textOr(const json& o, const char* key) {
  auto it = o.find(key);
  // A missing, null or non-string value gives "", as for a repository whose description is null.
  return it != o.end() && it->is_string() ? it->get<std::string>() : "";
}

}  // namespace

GithubAccountCheck githubAccountOf(const Settings& s, const std::string& token) {
  GithubAccountCheck check;
  auto reply = httpRequest("GET", s.githubApiUrl + "/user", headersFor(token));
  check.outcome = outcomeOf(reply);
  if (check.outcome != GithubOutcome::Answered) return check;
  // Parsing without exceptions turns malformed JSON into a discarded value, which then fails the
  // is_object check.
  auto user = json::parse(reply.body, nullptr, false);
  if (!user.is_object() || !user.contains("id") || !user["id"].is_number_integer()) {
    check.outcome = GithubOutcome::Failed;
    return check;
  }
  // The numeric id becomes text so it can be compared with the account's stored githubId.
  check.accountId = std::to_string(user["id"].get<long long>());
  return check;
}

GithubRepoList githubRepositories(const Settings& s, const std::string& token) {
  constexpr int kPerPage = 100;
  GithubRepoList list;
  // 2000 / 100 gives at most 20 pages.
  for (int page = 1; page <= kMaxGithubRepos / kPerPage; ++page) {
    auto reply = httpRequest("GET",
                             s.githubApiUrl + "/user/repos?per_page=" + std::to_string(kPerPage) +
                                 "&sort=updated&page=" + std::to_string(page),
                             headersFor(token));
    list.outcome = outcomeOf(reply);
    // A failing page ends the listing with that outcome, even after earlier pages were read.
    if (list.outcome != GithubOutcome::Answered) return list;
    auto repos = json::parse(reply.body, nullptr, false);
    if (!repos.is_array()) {
      list.outcome = GithubOutcome::Failed;
      return list;
    }
    for (const auto& repo : repos) {
      // Entries without a clone_url are skipped, since repoUrl comes from it.
      if (!repo.is_object() || textOr(repo, "clone_url").empty()) continue;
      auto isPrivate = repo.find("private");
      list.repos.push_back({{"repoUrl", textOr(repo, "clone_url")},
                            {"name", textOr(repo, "name")},
                            {"description", textOr(repo, "description")},
                            {"fullName", textOr(repo, "full_name")},
                            {"isPrivate", isPrivate != repo.end() && isPrivate->is_boolean() && isPrivate->get<bool>()}});
    }
    // A page shorter than 100 is the last; a full last page costs one more request, which comes
    // back empty.
    if (repos.size() < kPerPage) break;
  }
  return list;
}

}  // namespace nodara::svc
