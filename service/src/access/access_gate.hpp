#pragma once
// Session tokens and the checks behind every route's policy.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "access/policy.hpp"
#include "access/jwt.hpp"
#include "http/message.hpp"
#include "http/router.hpp"
#include "storage/users_repo.hpp"

namespace nodara::svc {

// Answers a user's role in a workspace (or in the workspace that owns a project).
// The workspaces group plugs its own in; until then no one is a member of anything.
class WorkspaceRoleResolver {
public:
  virtual ~WorkspaceRoleResolver() = default;
  // Absent: not a member, or no such workspace/project.
  virtual std::optional<WorkspaceRole> roleOf(const std::string& userId, ScopeKind scope, const std::string& id) = 0;
};

// True while the account is suspended: until expiresAt, or for good when it has none.
bool suspendedNow(const User& u, std::int64_t nowMs);

class AccessGate final : public Gate {
public:
  AccessGate(Jwt& jwt, UsersRepo& users, std::int64_t tokenTtlSeconds)
      : jwt_(jwt), users_(users), tokenTtl_(tokenTtlSeconds) {}

  // Throws ApiError (401/403) when the request does not meet the policy; answers
  // the signed-in user for policies that need a session, else null.
  std::shared_ptr<const User> admit(const Policy& policy, const Request& req) override;

  // A session token carrying the account's current token version.
  std::string issueToken(const User& user);

  void setWorkspaceRoles(std::shared_ptr<WorkspaceRoleResolver> resolver);

private:
  std::shared_ptr<const User> sessionUser(const Request& req);

  Jwt& jwt_;
  UsersRepo& users_;
  std::int64_t tokenTtl_;
  std::mutex mu_;
  std::shared_ptr<WorkspaceRoleResolver> workspaceRoles_;
};

// The signed-in user the router admitted for this request.
const User& caller(const Request& req);

}  // namespace nodara::svc
