// Browser sign-in with GitHub, GitHub linking, and the sign-in token hand-over.
#include <algorithm>
#include <iostream>

#include "auth/github.hpp"
#include "app.hpp"
#include "util/utf8.hpp"
#include "auth/auth_group.hpp"
#include "util/clock.hpp"
#include "util/random.hpp"

namespace nodara::svc {
namespace {

constexpr std::int64_t kStateMaxAgeMs = 10 * 60'000;

std::string escapeHtml(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

Response page(unsigned status, const std::string& title, const std::string& text, const std::string& link = {}) {
  std::string html = "<!doctype html><html><head><meta charset=\"utf-8\"><title>Nodara</title>"
                     "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                     "<style>body{font-family:system-ui,sans-serif;background:#0f172a;color:#e2e8f0;display:flex;"
                     "align-items:center;justify-content:center;min-height:100vh;margin:0}main{max-width:28rem;"
                     "text-align:center}a{display:inline-block;margin-top:1rem;padding:.6rem 1.2rem;border-radius:.5rem;"
                     "background:#3b82f6;color:#fff;text-decoration:none}</style></head><body><main><h1>" +
                     escapeHtml(title) + "</h1><p>" + escapeHtml(text) + "</p>";
  if (!link.empty()) {
    html += "<a id=\"open-app\" href=\"" + escapeHtml(link) + "\">Open Nodara</a>";
    html += "<script>setTimeout(function(){location.href=document.getElementById('open-app').href},300)</script>";
  }
  html += "</main></body></html>";
  auto r = Response::html(status, std::move(html));
  // The page may carry a session token: keep it out of caches and referrers.
  r.headers.emplace_back("Cache-Control", "no-store");
  r.headers.emplace_back("Referrer-Policy", "no-referrer");
  return r;
}

void requireGithub(const AuthGroup& g, const std::string& provider) {
  if (provider != "github") throw ApiError::message(404, "Unknown sign-in provider.");
  if (g.app.settings.githubClientId.empty() || g.app.settings.githubClientSecret.empty()) {
    throw ApiError::message(503, "GitHub sign-in is not configured on this server.");
  }
}

bool validPollState(const std::string& s) {
  return s.size() >= 8 && s.size() <= 128 && std::all_of(s.begin(), s.end(), [](unsigned char c) {
           return std::isalnum(c) || c == '-' || c == '_';
         });
}

// Finds or creates the account for a GitHub identity.
User signInUser(AuthGroup& g, const GithubIdentity& gh) {
  if (auto u = g.app.users.byGithubId(gh.id)) {
    g.app.users.updateGithubScopes(u->id, gh.scopes);
    return *g.app.users.byId(u->id);
  }
  if (!gh.verifiedEmail.empty()) {
    std::string email = gh.verifiedEmail;
    std::transform(email.begin(), email.end(), email.begin(), [](unsigned char c) { return std::tolower(c); });
    // Both sides verified the address, so it is the same person.
    if (auto u = g.app.users.byLoginEmail(email); u && u->loginEmailVerified && !u->githubId) {
      g.app.users.linkGithub(u->id, gh.id, gh.login, gh.scopes);
      return *g.app.users.byId(u->id);
    }
  }
  User u;
  u.id = randomUuid();
  u.email = gh.verifiedEmail;
  u.name = utf8Prefix(gh.name, 100);
  u.avatarUrl = gh.avatarUrl;
  u.provider = "github";
  u.githubId = gh.id;
  u.githubLogin = gh.login;
  u.githubScopes = gh.scopes;
  try {
    g.app.users.insert(u);
  } catch (const DbError& e) {
    if (!e.uniqueViolation) throw;
    if (auto again = g.app.users.byGithubId(gh.id)) return *again;  // a concurrent first sign-in won
    throw;
  }
  return u;
}

}  // namespace

void addGithubRoutes(Router& r, AuthGroup& g) {
  using V = http::verb;

  r.add(V::get, "/api/auth/token", Policy::anyone(), Work::Blocking, [&g](Request& req) {
    auto state = req.queryParam("state");
    if (!validPollState(state)) throw ApiError::message(404, "Sign-in not completed.");
    auto userId = g.auth.takeCompletedSignIn(state, nowMs() - kStateMaxAgeMs);
    if (!userId) throw ApiError::message(404, "Sign-in not completed.");
    auto u = g.app.users.byId(*userId);
    if (!u) throw ApiError::message(404, "Sign-in not completed.");
    return Response::json(200, {{"token", g.app.access.issueToken(*u)}});
  });

  r.add(V::get, "/api/auth/link-github", Policy::signedIn(), Work::Blocking, [&g](Request& req) {
    const auto& u = caller(req);
    requireGithub(g, "github");
    OAuthState s;
    s.nonce = randomHex(20);
    s.purpose = "link";
    s.userId = u.id;
    s.createdAt = nowMs();
    g.auth.putOAuthState(s);
    return Response::json(200, {{"url", githubAuthorizeUrl(g.app.settings, s.nonce)}});
  });

  r.add(V::post, "/api/auth/unlink-github", Policy::signedIn(), Work::Blocking, [&g](Request& req) {
    const auto& u = caller(req);
    if (!u.githubId) throw ApiError::message(400, "No GitHub account is linked.");
    if (!u.passwordHash || !u.loginEmailVerified) {
      // Without another way in, unlinking would lock the user out.
      throw ApiError::message(400, "Set up email and password sign-in before unlinking GitHub.");
    }
    g.app.users.unlinkGithub(u.id);  // ends the account's sessions
    auto fresh = g.app.users.byId(u.id);
    json answer = {{"message", "GitHub account unlinked."}};
    if (fresh) answer["token"] = g.app.access.issueToken(*fresh);
    return Response::json(200, answer);
  });

  r.add(V::get, "/api/github/debug-token", Policy::signedIn(), Work::Blocking, [&g](Request& req) {
    const auto& u = caller(req);
    bool linked = u.githubId.has_value();
    std::string scopes(" ");
    scopes.append(u.githubScopes.value_or("")).append(" ");
    bool repo = linked && scopes.find(" repo ") != std::string::npos;
    return Response::json(200, {{"hasRepoScope", repo}, {"apiCallSuccess", linked && u.githubScopes.has_value()}});
  });

  r.add(V::get, "/api/auth/{provider}", Policy::anyone(), Work::Blocking, [&g](Request& req) {
    requireGithub(g, req.params["provider"]);
    auto state = req.queryParam("state");
    if (!state.empty() && !validPollState(state)) throw ApiError::field(400, "state", "Invalid state.");
    OAuthState s;
    s.nonce = randomHex(20);  // the provider sees our own nonce, never the client's poll state
    if (!state.empty()) s.pollState = state;
    s.purpose = "signin";
    s.createdAt = nowMs();
    g.auth.putOAuthState(s);
    return Response::redirect(githubAuthorizeUrl(g.app.settings, s.nonce));
  });

  r.add(V::get, "/api/auth/{provider}/callback", Policy::anyone(), Work::Blocking, [&g](Request& req) {
    if (req.params["provider"] != "github") throw ApiError::message(404, "Unknown sign-in provider.");
    auto nonce = req.queryParam("state");
    auto state = nonce.empty() ? std::nullopt : g.auth.oauthState(nonce);
    if (!state || state->resultUserId || state->createdAt < nowMs() - kStateMaxAgeMs) {
      return page(400, "Sign-in expired", "This sign-in link is no longer valid. Please start again from Nodara.");
    }
    if (!req.queryParam("error").empty() || req.queryParam("code").empty()) {
      return page(400, "Sign-in cancelled", "GitHub sign-in was cancelled. You can close this window.");
    }
    GithubIdentity gh;
    try {
      gh = githubIdentity(g.app.settings, req.queryParam("code"));
    } catch (const std::exception& e) {
      return page(502, "Sign-in failed", e.what());
    }
    if (state->purpose == "link") {
      auto owner = g.app.users.byGithubId(gh.id);
      if (owner && owner->id != *state->userId) {
        return page(409, "Already linked", "This GitHub account is already linked to another Nodara account.");
      }
      g.app.users.linkGithub(*state->userId, gh.id, gh.login, gh.scopes);
      g.auth.completeOAuthState(nonce, *state->userId);
      return page(200, "GitHub linked", "Your GitHub account is now linked to Nodara. You can close this window.");
    }
    auto user = signInUser(g, gh);
    g.auth.completeOAuthState(nonce, user.id);
    return page(200, "Signed in", "You are signed in to Nodara. You can close this window and return to the g.app.",
                "nodara://auth/callback?token=" + g.app.access.issueToken(user));
  });
}

}  // namespace nodara::svc
