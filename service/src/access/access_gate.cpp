/*
 * Admits requests for the router. sessionUser turns a bearer token into the current stored user,
 * and admit layers suspension, staff rank and workspace role checks on top according to the
 * route's policy. issueToken creates the tokens sessionUser accepts, and the workspace role
 * resolver can be swapped at runtime under a mutex.
 */
#include "access/access_gate.hpp"

#include <algorithm>
#include <cctype>

#include "util/clock.hpp"

namespace nodara::svc {

// No expiry means suspended for good. With an expiry of 1000, now 999 is still suspended and now
// 1000 is not.
bool suspendedNow(const User& u, std::int64_t now) {
  return u.isSuspended && (!u.suspensionExpiresAt || *u.suspensionExpiresAt > now);
}

const User& caller(const Request& req) {
  if (!req.user) throw ApiError::message(401, "Authentication required.");
  return *req.user;
}

std::shared_ptr<const User> AccessGate::sessionUser(const Request& req) {
  auto auth = req.header("authorization");
  const std::string prefix = "Bearer ";
  // The Bearer prefix matches in any letter case, and a header holding only the prefix is
  // rejected.
  if (auth.size() <= prefix.size() || !std::equal(prefix.begin(), prefix.end(), auth.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
      })) {
    throw ApiError::message(401, "Authentication required.");
  }
  auto claims = jwt_.verify(auth.substr(prefix.size()), nowSeconds());
  const auto invalid = ApiError::message(401, "Invalid or expired session token.");
  // Every later failure gets the same message: a bad token, a missing subject or an unknown user.
  if (!claims || !claims->contains("sub") || !(*claims)["sub"].is_string()) throw invalid;
  auto user = users_.byId((*claims)["sub"].get<std::string>());
  if (!user) throw invalid;
  // A password change, reset, e-mail change, GitHub unlink or "log out everywhere"
  // bumps the version and so ends every session issued before it.
  std::int64_t version = claims->contains("tv") && (*claims)["tv"].is_number_integer() ? (*claims)["tv"].get<std::int64_t>() : 0;
  // A token without an integer tv counts as version 0, so it passes only for accounts still at
  // version 0.
  if (version != user->tokenVersion) throw invalid;
  return std::make_shared<const User>(std::move(*user));
}

std::shared_ptr<const User> AccessGate::admit(const Policy& policy, const Request& req) {
  // Policies without a session get no checks and a null user.
  if (!policy.needsSession()) return nullptr;
  auto user = sessionUser(req);
  if (policy.notSuspended && suspendedNow(*user, nowMs())) throw ApiError::message(403, "Account suspended");
  switch (policy.kind) {
    case Policy::Kind::Staff:
      if (staffRankOf(user->globalRole) < policy.minRank) {
        throw ApiError::message(403, "You do not have permission to do this.");
      }
      break;
    case Policy::Kind::Workspace: {
      std::shared_ptr<WorkspaceRoleResolver> resolver;
      {
        // The resolver is copied under the lock and called after it, so a concurrent swap neither
        // blocks the lookup nor frees the resolver in use.
        std::lock_guard lock(mu_);
        resolver = workspaceRoles_;
      }
      auto it = req.params.find(policy.idParam);
      std::optional<WorkspaceRole> role;
      // No resolver, no id parameter or an empty id all end as not a member.
      if (resolver && it != req.params.end() && !it->second.empty()) role = resolver->roleOf(user->id, policy.scope, it->second);
      if (!role) throw ApiError::message(403, "You are not a member of this workspace.");
      // Relies on WorkspaceRole's ordering to compare against the policy minimum.
      if (*role < policy.minRole) throw ApiError::message(403, "Only a workspace owner or admin can do this.");
      break;
    }
    default: break;
  }
  return user;
}

std::string AccessGate::issueToken(const User& u) {
  nlohmann::json claims = {{"sub", u.id},
                           {"email", contactEmail(u)},
                           {"name", u.name},
                           {"avatar_url", u.avatarUrl},
                           {"provider", u.provider},
                           {"global_role", u.globalRole},
                           {"tv", u.tokenVersion}};
  return jwt_.sign(claims, tokenTtl_, nowSeconds());
}

void AccessGate::setWorkspaceRoles(std::shared_ptr<WorkspaceRoleResolver> resolver) {
  std::lock_guard lock(mu_);
  workspaceRoles_ = std::move(resolver);
}

}  // namespace nodara::svc
