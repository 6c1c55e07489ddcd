#include "github/github_group.hpp"

#include "app.hpp"
#include "github/github_api.hpp"

namespace nodara::svc {
namespace {

const char* kReconnect = "Reconnect GitHub in Settings to list your repositories.";

class GithubGroup final : public Group {
public:
  explicit GithubGroup(App& app) : app_(app), tokens_(app.db, app.settings.githubTokenKey) {}

  void addRoutes(Router& r) override {
    using V = http::verb;

    r.add(V::get, "/api/github/repos", Policy::signedIn(), Work::Blocking, [this](Request& req) {
      const auto& u = caller(req);
      if (!tokens_.enabled()) {
        throw ApiError::message(503, "Listing GitHub repositories is not set up on this server.");
      }
      if (!u.githubId) {
        throw ApiError::message(409, "No GitHub account is linked. Connect GitHub in Settings to list your repositories.");
      }
      auto token = tokens_.read(u.id);
      // Accounts linked before tokens were kept, or whose token GitHub refused earlier.
      if (!token) throw ApiError::message(409, kReconnect);
      auto list = githubRepositories(app_.settings, *token);
      if (list.outcome == GithubOutcome::Refused) {
        tokens_.forget(u.id);  // revoked or expired: of no further use
        throw ApiError::message(409, std::string("GitHub no longer accepts Nodara's access to your account. ") + kReconnect);
      }
      if (list.outcome == GithubOutcome::Failed) {
        throw ApiError::message(502, "GitHub did not answer. Please try again later.");
      }
      return Response::json(200, list.repos);
    });

    // Whether the repository scope was granted, and whether GitHub's API answers for
    // this account with the token kept for it right now.
    r.add(V::get, "/api/github/debug-token", Policy::signedIn(), Work::Blocking, [this](Request& req) {
      const auto& u = caller(req);
      const bool linked = u.githubId.has_value();
      std::string scopes(" ");  // appended: GCC 12 warns falsely (-Wrestrict) on " " + text
      scopes.append(u.githubScopes.value_or("")).append(" ");
      bool answered = false;
      if (linked) {
        if (auto token = tokens_.read(u.id)) {
          auto check = githubAccountOf(app_.settings, *token);
          if (check.outcome == GithubOutcome::Refused) tokens_.forget(u.id);
          answered = check.outcome == GithubOutcome::Answered && check.accountId == *u.githubId;
        }
      }
      return Response::json(200, {{"hasRepoScope", linked && scopes.find(" repo ") != std::string::npos},
                                  {"apiCallSuccess", answered}});
    });
  }

private:
  App& app_;
  GithubTokens tokens_;
};

}  // namespace

std::unique_ptr<Group> makeGithubGroup(App& app) { return std::make_unique<GithubGroup>(app); }

}  // namespace nodara::svc
