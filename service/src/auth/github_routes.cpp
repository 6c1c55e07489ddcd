// Browser sign-in with GitHub, GitHub linking, and the sign-in token hand-over.
#include <algorithm>
#include <iostream>

#include "auth/github.hpp"
#include "auth/sign_in_code.hpp"
#include "app.hpp"
#include "util/utf8.hpp"
#include "auth/auth_group.hpp"
#include "util/clock.hpp"
#include "util/random.hpp"

namespace nodara::svc {
namespace {

// States older than ten minutes (600000 ms) count as expired at the callback, at the confirmation
// and at the token hand-over.
constexpr std::int64_t kStateMaxAgeMs = 10 * 60'000;

// Covers the five characters that matter in HTML text and in single- or double-quoted attributes,
// so GitHub names, logins and error texts cannot add markup.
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

// Given alike for a missing, reused, expired or unreadable state, so the reply does not tell which
// one it was.
const char* kNoLongerValid = "This sign-in link is no longer valid. Please start again from Nodara.";
const char* kAlreadyLinked = "This GitHub account is already linked to another Nodara account.";

Response withPrivateHeaders(Response r) {
  // The page may carry a session token: keep it out of caches and referrers.
  r.headers.emplace_back("Cache-Control", "no-store");
  r.headers.emplace_back("Referrer-Policy", "no-referrer");
  return r;
}

// Shared head of every page here, with inline styles and no outside resources.
constexpr const char* kPageHead =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Nodara</title>"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
    "<style>body{font-family:system-ui,sans-serif;background:#0f172a;color:#e2e8f0;display:flex;"
    "align-items:center;justify-content:center;min-height:100vh;margin:0}main{max-width:28rem;padding:1rem;"
    "text-align:center}a,button{display:inline-block;margin:1rem .3rem 0;padding:.6rem 1.2rem;border-radius:.5rem;"
    "border:0;font:inherit;background:#3b82f6;color:#fff;text-decoration:none;cursor:pointer}"
    "button.secondary{background:#334155}button:disabled{opacity:.6;cursor:default}"
    ".code{font-family:ui-monospace,monospace;font-size:2rem;letter-spacing:.2em;margin:.2rem 0}</style>"
    "</head><body>";

// Both title and text are escaped, so an exception message from githubIdentity can be passed in
// unchanged.
Response page(unsigned status, const std::string& title, const std::string& text) {
  std::string html = std::string(kPageHead) + "<main><h1>" + escapeHtml(title) + "</h1><p>" + escapeHtml(text) +
                     "</p></main></body></html>";
  return withPrivateHeaders(Response::html(status, std::move(html)));
}

// Asks the person in the browser whether this request is theirs. The buttons post
// the one-time `confirm` value as JSON, which no other site can send without asking.
Response confirmationPage(const OAuthState& s, const GithubIdentity& gh, const std::optional<User>& target,
                          const std::string& confirm) {
  const bool link = s.purpose == "link";
  // A link shows the code of its nonce, which /api/auth/link-github also returns. A sign-in shows
  // the code of the client's poll state. A sign-in started without a poll state shows no code.
  const std::string code = link ? signInCode(s.nonce) : s.pollState ? signInCode(*s.pollState) : "";
  // The one-time confirm value sits in a data attribute rather than the URL, and the script reads
  // it from there when it posts.
  std::string html = std::string(kPageHead) + "<main id=\"confirmation\" data-confirm=\"" + escapeHtml(confirm) +
                     "\"><h1 id=\"title\">" +
                     (link ? "Link this GitHub account to Nodara?" : "Sign in to Nodara on this device?") +
                     "</h1><p id=\"request\">";
  if (link) {
    // target is dereferenced only for a link, where the callback has already returned when no user
    // was found.
    html += "GitHub account <strong>" + escapeHtml(gh.login) + "</strong> will be linked to the Nodara account <strong>" +
            escapeHtml(target->name) + "</strong> (" + escapeHtml(contactEmail(*target)) + ").";
  } else {
    html += "GitHub account <strong>" + escapeHtml(gh.login) + "</strong> is signing in to Nodara.";
  }
  html += "</p>";
  if (!code.empty()) {
    // The code is inserted unescaped; signInCode yields only letters, digits and a dash.
    html += "<p>Code</p><p id=\"sign-in-code\" class=\"code\">" + code +
            "</p><p id=\"advice\">Continue only if Nodara shows this same code. If it does not, or you did not "
            "start this in Nodara, cancel: someone else may be trying to get into your account.</p>";
  } else {
    html += "<p id=\"advice\">Continue only if you started this in Nodara just now. If you did not, cancel: "
            "someone else may be trying to get into your account.</p>";
  }
  // Both buttons are disabled before the post, so one answer is sent. The reply's title and
  // message replace the page through textContent, and a reply with a link adds an Open Nodara
  // button and follows the link after 300 ms.
  html += "<button id=\"approve\" type=\"button\">" + std::string(link ? "Link GitHub" : "Sign in") +
          "</button><button id=\"cancel\" type=\"button\" class=\"secondary\">Cancel</button></main>"
          "<script>(function(){var m=document.getElementById('confirmation');"
          "function show(t,x){document.getElementById('title').textContent=t;"
          "m.innerHTML='';var h=document.createElement('h1');h.textContent=t;var p=document.createElement('p');"
          "p.textContent=x;m.appendChild(h);m.appendChild(p);}"
          "function answer(ok){document.getElementById('approve').disabled=true;document.getElementById('cancel').disabled=true;"
          "fetch('/api/auth/github/confirm',{method:'POST',headers:{'Content-Type':'application/json'},"
          "body:JSON.stringify({confirm:m.getAttribute('data-confirm'),approve:ok})})"
          ".then(function(r){return r.json();}).then(function(j){"
          "if(j.error){show('Sign-in failed',j.error);return;}show(j.title,j.message);"
          "if(j.link){var a=document.createElement('a');a.id='open-app';a.href=j.link;a.textContent='Open Nodara';"
          "m.appendChild(a);setTimeout(function(){location.href=j.link},300);}})"
          ".catch(function(){show('Sign-in failed','Network or server error. Please try again.');});}"
          "document.getElementById('approve').onclick=function(){answer(true)};"
          "document.getElementById('cancel').onclick=function(){answer(false)};})();</script></body></html>";
  return withPrivateHeaders(Response::html(200, std::move(html)));
}

// Only "github" is accepted, and an empty client id or secret gives 503 before any state is
// stored.
void requireGithub(const AuthGroup& g, const std::string& provider) {
  if (provider != "github") throw ApiError::message(404, "Unknown sign-in provider.");
  if (g.app.settings.githubClientId.empty() || g.app.settings.githubClientSecret.empty()) {
    throw ApiError::message(503, "GitHub sign-in is not configured on this server.");
  }
}

// Poll states come from the client and must be 8 to 128 letters, digits, '-' or '_'. For example,
// "abc" fails on length and "a1b2c3d4" passes.
bool validPollState(const std::string& s) {
  return s.size() >= 8 && s.size() <= 128 && std::all_of(s.begin(), s.end(), [](unsigned char c) {
           return std::isalnum(c) || c == '-' || c == '_';
         });
}

// Finds or creates the account for a GitHub identity.
User signInUser(AuthGroup& g, const GithubIdentity& gh) {
  // For an account already linked, the granted scopes are refreshed and the user is read again, so
  // the returned copy carries them.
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
  // A new account may have an empty email when GitHub shared no verified address.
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
    // Only a unique violation is handled. If another insert of the same GitHub id got there first,
    // that account is returned, and any other violation is rethrown.
    if (!e.uniqueViolation) throw;
    if (auto again = g.app.users.byGithubId(gh.id)) return *again;  // a concurrent first sign-in won
    throw;
  }
  return u;
}

}  // namespace

// Registers six routes: token hand-over, link start, unlink, sign-in start, GitHub's callback and
// the confirmation answer. Each lambda captures g by reference, so g must outlive the router.
void addGithubRoutes(Router& r, AuthGroup& g) {
  using V = http::verb;

  // The client asks with its own poll state and gets 404 until a confirmed sign-in exists for it,
  // then a session token.
  r.add(V::get, "/api/auth/token", Policy::anyone(), Work::Blocking, [&g](Request& req) {
    auto state = req.queryParam("state");
    if (!validPollState(state)) throw ApiError::message(404, "Sign-in not completed.");
    // The record is removed when taken, so asking again with the same state gets 404; the
    // ten-minute cutoff is passed as notBefore.
    auto userId = g.auth.takeCompletedSignIn(state, nowMs() - kStateMaxAgeMs);
    if (!userId) throw ApiError::message(404, "Sign-in not completed.");
    auto u = g.app.users.byId(*userId);
    // The user may have gone in between; the reply is the same 404 as the other failures.
    if (!u) throw ApiError::message(404, "Sign-in not completed.");
    return Response::json(200, {{"token", g.app.access.issueToken(*u)}});
  });

  // Stores a "link" state carrying the caller's id, with no poll state; the nonce alone ties the
  // later callback to this caller.
  r.add(V::get, "/api/auth/link-github", Policy::signedIn(), Work::Blocking, [&g](Request& req) {
    const auto& u = caller(req);
    requireGithub(g, "github");
    OAuthState s;
    s.nonce = randomHex(20);
    s.purpose = "link";
    s.userId = u.id;
    s.createdAt = nowMs();
    g.auth.putOAuthState(s);
    // The confirmation page shows the same code, should the interface want to show it too.
    return Response::json(200, {{"url", githubAuthorizeUrl(g.app.settings, s.nonce)}, {"code", signInCode(s.nonce)}});
  });

  r.add(V::post, "/api/auth/unlink-github", Policy::signedIn(), Work::Blocking, [&g](Request& req) {
    const auto& u = caller(req);
    if (!u.githubId) throw ApiError::message(400, "No GitHub account is linked.");
    if (!u.passwordHash || !u.loginEmailVerified) {
      // Without another way in, unlinking would lock the user out.
      throw ApiError::message(400, "Set up email and password sign-in before unlinking GitHub.");
    }
    g.app.users.unlinkGithub(u.id);  // ends the account's sessions
    // The stored GitHub token for the account is dropped as well.
    g.githubTokens.forget(u.id);
    auto fresh = g.app.users.byId(u.id);
    json answer = {{"message", "GitHub account unlinked."}};
    // The old sessions have ended, so a fresh token keeps the caller signed in if the account
    // still exists.
    if (fresh) answer["token"] = g.app.access.issueToken(*fresh);
    return Response::json(200, answer);
  });

  // Sign-in start. An empty state is allowed, and then the sign-in can finish only through the
  // confirmation page's app link.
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
    // GitHub sends our nonce back as the state parameter; an empty one is not looked up.
    auto state = nonce.empty() ? std::nullopt : g.auth.oauthState(nonce);
    // A state that has finished, already holds an answer or is older than ten minutes is refused,
    // so a replayed or late callback changes nothing.
    if (!state || state->resultUserId || state->identity || state->createdAt < nowMs() - kStateMaxAgeMs) {
      return page(400, "Sign-in expired", kNoLongerValid);
    }
    // On an error from GitHub or a missing code, the state is dropped and the request must start
    // again.
    if (!req.queryParam("error").empty() || req.queryParam("code").empty()) {
      g.auth.dropOAuthState(nonce);
      return page(400, "Sign-in cancelled", "GitHub sign-in was cancelled. You can close this window.");
    }
    GithubIdentity gh;
    try {
      gh = githubIdentity(g.app.settings, req.queryParam("code"));
    } catch (const std::exception& e) {
      // The message is written for the browser and is escaped by page.
      return page(502, "Sign-in failed", e.what());
    }
    // The token is sealed at once and the plain copy is cleared, so only the sealed form goes into
    // the held identity.
    gh.sealedToken = g.githubTokens.seal(gh.accessToken);
    gh.accessToken.clear();
    std::optional<User> target;
    if (state->purpose == "link") {
      // A link state without a user, or whose user no longer exists, is treated as expired.
      target = state->userId ? g.app.users.byId(*state->userId) : std::nullopt;
      if (!target) return page(400, "Sign-in expired", kNoLongerValid);
      auto owner = g.app.users.byGithubId(gh.id);
      // Refused early when the GitHub account belongs to someone else. This is checked again on
      // confirmation, because another link can happen meanwhile.
      if (owner && owner->id != target->id) return page(409, "Already linked", kAlreadyLinked);
    }
    // Nothing is signed in or linked yet: whoever started this request may not be
    // the person whose browser answered, so that person confirms it first.
    const std::string confirm = randomHex(32);
    // Only the SHA-256 of the confirm value is stored, and the raw value exists only in the page.
    // This fails when another callback for the same nonce stored its answer first.
    if (!g.auth.holdForConfirmation(nonce, sealIdentity(g.app.signingKey, gh), sha256Hex(confirm))) {
      return page(400, "Sign-in expired", kNoLongerValid);
    }
    return confirmationPage(*state, gh, target, confirm);
  });

  // The answer of the confirmation page: {confirm, approve}.
  r.add(V::post, "/api/auth/{provider}/confirm", Policy::anyone(), Work::Blocking, [&g](Request& req) {
    if (req.params["provider"] != "github") throw ApiError::message(404, "Unknown sign-in provider.");
    auto body = jsonBody(req);
    auto confirm = requireString(body, "confirm");
    // Only a JSON true approves; a missing value or any other type counts as cancel.
    bool approve = body.contains("approve") && body["approve"].is_boolean() && body["approve"].get<bool>();
    // claimConfirmation hands the held state out once, so a second post with the same value fails.
    auto state = confirm.empty() ? std::nullopt : g.auth.claimConfirmation(sha256Hex(confirm));
    if (!state) throw ApiError::message(400, kNoLongerValid);
    auto gh = state->identity ? openIdentity(g.app.signingKey, *state->identity) : std::nullopt;
    // A sealed identity that is missing or unreadable, or a state past ten minutes from its
    // creation, removes the state.
    if (!gh || state->createdAt < nowMs() - kStateMaxAgeMs) {
      g.auth.dropOAuthState(state->nonce);
      throw ApiError::message(400, kNoLongerValid);
    }
    // Cancelling removes the state, so the client's poll never sees a completed sign-in.
    if (!approve) {
      g.auth.dropOAuthState(state->nonce);
      return Response::json(200, {{"title", "Sign-in cancelled"},
                                  {"message", "Nothing was signed in. You can close this window."}});
    }
    if (state->purpose == "link") {
      auto owner = g.app.users.byGithubId(gh->id);
      // Checked again because another account may have linked this GitHub id since the callback.
      if (owner && owner->id != *state->userId) {
        g.auth.dropOAuthState(state->nonce);
        throw ApiError::message(409, kAlreadyLinked);
      }
      // Links the account and keeps the new sealed token, then marks the state complete with the
      // linking user.
      g.app.users.linkGithub(*state->userId, gh->id, gh->login, gh->scopes);
      g.githubTokens.replace(*state->userId, gh->sealedToken);
      g.auth.completeOAuthState(state->nonce, *state->userId);
      return Response::json(200, {{"title", "GitHub linked"},
                                  {"message", "Your GitHub account is now linked to Nodara. You can close this window."}});
    }
    // Finds or creates the user and keeps its token. Completing the state lets /api/auth/token
    // hand out a session for the poll state, and the reply also carries an app link with a token
    // of its own.
    auto user = signInUser(g, *gh);
    g.githubTokens.replace(user.id, gh->sealedToken);
    g.auth.completeOAuthState(state->nonce, user.id);
    return Response::json(200, {{"title", "Signed in"},
                                {"message", "You are signed in to Nodara. You can close this window and return to the app."},
                                {"link", "nodara://auth/callback?token=" + g.app.access.issueToken(user)}});
  });
}

}  // namespace nodara::svc
