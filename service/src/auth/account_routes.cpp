// E-mail/password accounts: registration, codes, login, password reset and the
// account operations of a signed-in user.
#include <iostream>

#include "app.hpp"
#include "util/utf8.hpp"
#include "auth/auth_group.hpp"
#include "util/clock.hpp"
#include "util/random.hpp"

namespace nodara::svc {
namespace {

const std::vector<std::string> kCodeTypes = {"registration", "reset_password", "link_native", "update_email"};

json tokenAnswer(AuthGroup& g, const std::string& userId) {
  auto u = g.app.users.byId(userId);
  if (!u) throw ApiError::message(400, "This account no longer exists.");
  return {{"token", g.app.access.issueToken(*u)}};
}

[[noreturn]] void tooMany(const std::string& text) { throw ApiError::message(429, text); }

// Checked before any password is hashed or any row written, so a flood of
// requests past the limits costs the service next to nothing.
void requireMailAllowance(AuthGroup& g, const Request& req, const std::string& email) {
  auto now = nowMs();
  RateLimiter::Rule perClient{g.app.settings.mailsPerClientPerHour, 3'600'000};
  if (!g.app.limiter.wouldAllow("mail:" + email, limits::kMailsPerAddress, now) ||
      !g.app.limiter.wouldAllow("mail-ip:" + req.clientKey, perClient, now)) {
    tooMany("Too many codes requested. Please try again later.");
  }
}

// Mails a fresh code for `pending`, within the per-address and per-client limits,
// and only then stores it: a new request gets its own row, a resend (`pending.id`
// set) renews its request's code. A mail that cannot be sent stores nothing.
void sendCode(AuthGroup& g, const Request& req, PendingCode pending) {
  auto now = nowMs();
  RateLimiter::Rule perClient{g.app.settings.mailsPerClientPerHour, 3'600'000};
  if (!g.app.limiter.wouldAllow("mail:" + pending.email, limits::kMailsPerAddress, now) ||
      !g.app.limiter.allow("mail-ip:" + req.clientKey, perClient, now)) {
    tooMany("Too many codes requested. Please try again later.");
  }
  g.app.limiter.allow("mail:" + pending.email, limits::kMailsPerAddress, now);
  std::string code = randomCode();
  auto issued = g.codes.issue(pending.email, pending.purpose, code, now);
  try {
    g.app.mailer->send(codeMail(pending.email, pending.purpose, code, g.app.settings.codeTtlSeconds / 60));
  } catch (const std::exception& e) {
    std::cerr << "error: mail to a user could not be sent: " << e.what() << std::endl;
    throw ApiError::message(502, "The email could not be sent. Please try again later.");
  }
  if (pending.id != 0) {
    g.auth.renewCode(pending.id, issued.codeHash, issued.expiresAt, issued.sentAt);
  } else {
    pending.codeHash = issued.codeHash;
    pending.expiresAt = issued.expiresAt;
    pending.sentAt = issued.sentAt;
    g.auth.addCode(pending);
  }
}

PendingCode pendingFor(const std::string& email, const std::string& purpose, const std::optional<std::string>& userId,
                       const std::optional<std::string>& payload) {
  PendingCode p;
  p.email = email;
  p.purpose = purpose;
  p.userId = userId;
  p.payload = payload;
  return p;
}

std::string checkFailureText(CodeCheck c) {
  switch (c) {
    case CodeCheck::Expired: return "This code has expired. Please request a new one.";
    case CodeCheck::TooManyTries: return "Too many wrong attempts. Please request a new code.";
    default: return "Invalid verification code.";
  }
}

// Code checks have a per-client limit of the same size as sign-ins: spread over
// many addresses, guesses would otherwise only meet the per-code tries.
void countCodeCheck(AuthGroup& g, const Request& req) {
  RateLimiter::Rule perClient{g.app.settings.loginsPerClientPer15Min, 900'000};
  if (!g.app.limiter.allow("code-ip:" + req.clientKey, perClient, nowMs())) {
    tooMany("Too many code attempts. Please try again later.");
  }
}

// Checks `code` against the pending requests of one address (newest first). On
// success the matching code is spent and returned. A wrong code counts against
// the code it was meant for, not against every request of the address, so a
// stranger's guesses cannot end all of them at once: a code that was once right
// tells why it no longer works; any other counts against the newest live code.
PendingCode acceptCode(AuthGroup& g, const std::vector<PendingCode>& pending, const std::string& code) {
  if (pending.empty()) throw ApiError::message(400, "Invalid or expired code. Please request a new one.");
  auto now = nowMs();
  const std::string hash = g.codes.hash(code);
  for (const auto& p : pending) {
    if (!CodeRules::wellFormed(code) || !constantTimeEquals(hash, p.codeHash)) continue;
    auto verdict = g.codes.check(p, code, now);
    if (verdict != CodeCheck::Accepted) throw ApiError::message(400, checkFailureText(verdict));
    // Spending re-checks expiry and tries: wrong guesses may have ended the code meanwhile.
    if (g.auth.consumeCode(p.id, p.codeHash, now, CodeRules::kMaxWrongTries)) return p;
    throw ApiError::message(400, "Invalid or expired code. Please request a new one.");
  }
  for (const auto& p : pending) {
    if (g.codes.check(p, code, now) != CodeCheck::Wrong) continue;
    g.auth.countWrongTry(p.id);
    // The try that reaches the limit already answers as such.
    throw ApiError::message(
        400, checkFailureText(p.attempts + 1 >= CodeRules::kMaxWrongTries ? CodeCheck::TooManyTries : CodeCheck::Wrong));
  }
  // No live code: tell what ended the newest one.
  throw ApiError::message(400, checkFailureText(g.codes.check(pending.front(), code, now)));
}

// The registration request waiting for its code whose password this is, if any.
// At most five requests are tried, which bounds the hashing one sign-in can cause.
std::optional<PendingCode> registrationWithPassword(AuthGroup& g, const std::string& email, const std::string& password) {
  int tried = 0;
  for (const auto& c : g.auth.codesFor(email, {"registration"})) {
    if (c.userId || !c.payload) continue;
    if (++tried > 5) break;
    if (g.hasher.verify(*c.payload, password)) return c;
  }
  if (tried == 0) g.hasher.verify(g.dummyHash, password);  // timing tells nothing about pending requests
  return std::nullopt;
}

// The account of a registration whose code came back. An address someone has
// confirmed meanwhile is theirs; an unconfirmed account left by an earlier version
// gives the address up.
std::string createConfirmedAccount(AuthGroup& g, const PendingCode& spent) {
  if (auto u = g.app.users.byLoginEmail(spent.email); u && u->loginEmailVerified) {
    throw ApiError::field(409, "email", "An account with this email already exists.");
  }
  User u;
  u.id = randomUuid();
  u.email = spent.email;
  u.name = spent.displayName.value_or(spent.email.substr(0, spent.email.find('@')));
  u.provider = "local";
  u.loginEmail = spent.email;
  u.passwordHash = spent.payload;
  u.loginEmailVerified = true;
  g.app.db.query("UPDATE users SET login_email = NULL WHERE login_email = $1 AND login_email_verified = 0",
                 {spent.email});
  try {
    g.app.users.insert(u);
  } catch (const DbError& e) {
    if (e.uniqueViolation) throw ApiError::field(409, "email", "An account with this email already exists.");
    throw;
  }
  g.auth.dropRegistrations(spent.email);
  return u.id;
}

void requireFreeLoginEmail(AuthGroup& g, const std::string& email, const std::string& userId, const std::string& field) {
  auto other = g.app.users.byLoginEmail(email);
  if (other && other->id != userId && other->loginEmailVerified) {
    throw ApiError::field(409, field, "An account with this email already exists.");
  }
}

// The password of a signed-in user, when the account has one (never 401: that would sign the client out).
void checkCurrentPassword(AuthGroup& g, const User& u, const std::optional<std::string>& current) {
  if (!u.passwordHash) return;
  if (!current || current->empty()) throw ApiError::field(400, "currentPassword", "Enter your current password.");
  if (!g.hasher.verify(*u.passwordHash, *current)) throw ApiError::message(403, "Current password is incorrect.");
}

std::string defaultName(const std::string& email) { return email.substr(0, email.find('@')); }

}  // namespace

void addAccountRoutes(Router& r, AuthGroup& g) {
  using V = http::verb;

  // "Log out everywhere": every session of the account ends, this one included.
  r.add(V::post, "/api/auth/logout-everywhere", Policy::signedIn(), Work::Blocking, [&g](Request& req) {
    g.app.users.bumpTokenVersion(caller(req).id);
    return Response::json(200, {{"message", "Signed out on every device."}});
  });

  r.add(V::post, "/api/auth/register", Policy::anyone(), Work::Hashing, [&g](Request& req) {
    auto body = jsonBody(req);
    auto email = normaliseEmail(requireString(body, "email"), "email");
    auto password = requireString(body, "password");
    checkNewPassword(password, "password");
    auto name = optString(body, "name").value_or("");
    if (name.empty()) name = defaultName(email);
    // Cut at a character boundary: half a character would make every token of the account unsignable.
    name = utf8Prefix(name, 100);

    auto existing = g.app.users.byLoginEmail(email);
    if (existing && existing->loginEmailVerified) {
      throw ApiError::field(409, "email", "An account with this email already exists.");
    }
    requireMailAllowance(g, req, email);
    // No account is made before the address is confirmed: the request keeps its own
    // password and name until its code comes back, and a later registration of the
    // same address neither replaces it nor is replaced by it.
    auto pending = pendingFor(email, "registration", std::nullopt, g.hasher.hash(password));
    pending.displayName = name;
    sendCode(g, req, pending);
    return Response::json(200, {{"message", "Verification code sent."}});
  });

  r.add(V::post, "/api/auth/login", Policy::anyone(), Work::Hashing, [&g](Request& req) {
    auto body = jsonBody(req);
    auto emailText = requireString(body, "email");
    auto password = requireString(body, "password");
    auto now = nowMs();
    RateLimiter::Rule perClient{g.app.settings.loginsPerClientPer15Min, 900'000};
    if (!g.app.limiter.allow("login-ip:" + req.clientKey, perClient, now)) {
      tooMany("Too many sign-in attempts. Please try again later.");
    }
    std::string email;
    try {
      email = normaliseEmail(emailText, "email");
    } catch (const ApiError&) {
      throw ApiError::message(401, "Invalid email or password.");
    }
    if (!g.app.limiter.wouldAllow("login-fail:" + email, limits::kLoginFailuresPerAddress, now)) {
      tooMany("Too many failed sign-in attempts for this account. Please try again later.");
    }
    auto u = g.app.users.byLoginEmail(email);
    if (!u || !u->passwordHash) {
      if (auto waiting = registrationWithPassword(g, email, password)) {
        // The client now asks for the code; mail a new one unless this request's code is still live.
        if (g.codes.check(*waiting, "", now) != CodeCheck::Wrong) {
          try {
            sendCode(g, req, *waiting);
          } catch (const ApiError&) {
            // Limits reached or mail refused: the user can still ask with "Resend code" later.
          }
        }
        throw ApiError::message(403, "email_not_verified");
      }
      g.app.limiter.allow("login-fail:" + email, limits::kLoginFailuresPerAddress, now);
      throw ApiError::message(401, "Invalid email or password.");
    }
    if (!g.hasher.verify(*u->passwordHash, password)) {
      g.app.limiter.allow("login-fail:" + email, limits::kLoginFailuresPerAddress, now);
      throw ApiError::message(401, "Invalid email or password.");
    }
    if (!u->loginEmailVerified) {
      // An account made unconfirmed by an earlier version: mail a code unless a live one is waiting.
      auto codes = g.auth.codesFor(email, {"registration"});
      bool live = false;
      for (const auto& c : codes) live = live || (c.userId == u->id && g.codes.check(c, "", now) == CodeCheck::Wrong);
      if (!live) {
        try {
          sendCode(g, req, pendingFor(email, "registration", u->id, std::nullopt));
        } catch (const ApiError&) {
        }
      }
      throw ApiError::message(403, "email_not_verified");
    }
    g.app.limiter.reset("login-fail:" + email);
    return Response::json(200, {{"token", g.app.access.issueToken(*u)}});
  });

  r.add(V::post, "/api/auth/verify-email", Policy::anyone(), Work::Blocking, [&g](Request& req) {
    auto body = jsonBody(req);
    auto email = normaliseEmail(requireString(body, "email"), "email");
    auto code = requireString(body, "code");
    countCodeCheck(g, req);
    auto spent = acceptCode(g, g.auth.codesFor(email, {"registration", "link_native", "update_email"}), code);
    if (spent.purpose == "registration" && !spent.userId) {
      auto id = createConfirmedAccount(g, spent);
      applyOwner(g.app, email);
      return Response::json(200, tokenAnswer(g, id));
    }
    if (!spent.userId) throw ApiError::message(400, "Invalid or expired code. Please request a new one.");
    requireFreeLoginEmail(g, email, *spent.userId, "email");
    try {
      g.app.users.setVerifiedLogin(*spent.userId, email, spent.purpose == "link_native" ? spent.payload : std::nullopt,
                                   spent.purpose == "update_email");
    } catch (const DbError& e) {
      if (e.uniqueViolation) throw ApiError::field(409, "email", "An account with this email already exists.");
      throw;
    }
    applyOwner(g.app, email);
    return Response::json(200, tokenAnswer(g, *spent.userId));
  });

  r.add(V::post, "/api/auth/resend-code", Policy::anyone(), Work::Blocking, [&g](Request& req) {
    auto body = jsonBody(req);
    auto email = normaliseEmail(requireString(body, "email"), "email");
    auto type = requireString(body, "type");
    if (std::find(kCodeTypes.begin(), kCodeTypes.end(), type) == kCodeTypes.end()) {
      throw ApiError::field(400, "type", "Unknown code type.");
    }
    auto now = nowMs();
    const std::string cooldownKey = "resend:" + type + ":" + email;
    if (!g.app.limiter.wouldAllow(cooldownKey, limits::kResendCooldown, now)) {
      tooMany("Please wait a minute before requesting another code.");
    }
    // A resend renews the newest request's code; its password and name stay as they were asked for.
    auto requests = g.auth.codesFor(email, {type});
    PendingCode next;
    if (type == "registration") {
      auto u = g.app.users.byLoginEmail(email);
      if (u && u->loginEmailVerified) throw ApiError::message(400, "This email is already verified.");
      if (!requests.empty()) {
        next = requests.front();
      } else if (u) {
        next = pendingFor(email, type, u->id, std::nullopt);  // an account made unconfirmed by an earlier version
      } else {
        throw ApiError::message(404, "No account found for this email.");
      }
    } else {
      if (requests.empty()) {
        throw ApiError::message(400, "There is no pending request for this email. Please start again.");
      }
      next = requests.front();
    }
    sendCode(g, req, next);
    g.app.limiter.allow(cooldownKey, limits::kResendCooldown, now);
    return Response::json(200, {{"message", "A new code has been sent."}});
  });

  r.add(V::post, "/api/auth/forgot-password", Policy::anyone(), Work::Hashing, [&g](Request& req) {
    auto body = jsonBody(req);
    auto email = normaliseEmail(requireString(body, "email"), "email");
    auto password = requireString(body, "newPassword");
    checkNewPassword(password, "newPassword");
    auto u = g.app.users.byLoginEmail(email);
    if (!u) throw ApiError::message(404, "No account found for this email.");
    requireMailAllowance(g, req, email);
    // The new password takes effect only once the mailed code is confirmed.
    sendCode(g, req, pendingFor(email, "reset_password", u->id, g.hasher.hash(password)));
    return Response::json(200, {{"message", "Verification code sent."}});
  });

  r.add(V::post, "/api/auth/reset-password", Policy::anyone(), Work::Blocking, [&g](Request& req) {
    auto body = jsonBody(req);
    auto email = normaliseEmail(requireString(body, "email"), "email");
    auto code = requireString(body, "code");
    countCodeCheck(g, req);
    auto spent = acceptCode(g, g.auth.codesFor(email, {"reset_password"}), code);
    if (!spent.userId || !spent.payload) throw ApiError::message(400, "Invalid or expired code. Please request a new one.");
    // Confirming the code proves the address, so an unverified account becomes verified.
    g.app.users.setVerifiedLogin(*spent.userId, email, spent.payload, true);
    applyOwner(g.app, email);
    return Response::json(200, tokenAnswer(g, *spent.userId));
  });

  r.add(V::post, "/api/auth/link-native", Policy::signedIn(), Work::Hashing, [&g](Request& req) {
    const auto& u = caller(req);
    auto body = jsonBody(req);
    auto email = normaliseEmail(requireString(body, "email"), "email");
    auto password = requireString(body, "password");
    checkNewPassword(password, "password");
    if (u.loginEmail && u.loginEmailVerified) {
      throw ApiError::message(400, "This account already has an email and password sign-in.");
    }
    requireFreeLoginEmail(g, email, u.id, "email");
    requireMailAllowance(g, req, email);
    sendCode(g, req, pendingFor(email, "link_native", u.id, g.hasher.hash(password)));
    return Response::json(200, {{"message", "Verification code sent."}});
  });

  r.add(V::post, "/api/auth/change-password", Policy::signedIn(), Work::Hashing, [&g](Request& req) {
    const auto& u = caller(req);
    auto body = jsonBody(req);
    auto current = optString(body, "currentPassword");
    auto password = requireString(body, "newPassword");
    checkNewPassword(password, "newPassword");
    if (!u.loginEmail || !u.loginEmailVerified) {
      throw ApiError::message(400, "Add an email and password sign-in to this account first.");
    }
    checkCurrentPassword(g, u, current);
    g.app.users.setPassword(u.id, g.hasher.hash(password));
    // Every other session ends; this client carries on with the fresh token.
    return Response::json(200, {{"message", "Password changed."}, {"token", tokenAnswer(g, u.id)["token"]}});
  });

  r.add(V::post, "/api/auth/update-native-email", Policy::signedIn(), Work::Hashing, [&g](Request& req) {
    const auto& u = caller(req);
    auto body = jsonBody(req);
    auto email = normaliseEmail(requireString(body, "newEmail"), "newEmail");
    checkCurrentPassword(g, u, optString(body, "currentPassword"));
    if (u.loginEmail && *u.loginEmail == email && u.loginEmailVerified) {
      throw ApiError::field(400, "newEmail", "This is already your sign-in email.");
    }
    requireFreeLoginEmail(g, email, u.id, "newEmail");
    sendCode(g, req, pendingFor(email, "update_email", u.id, std::nullopt));
    return Response::json(200, {{"message", "Verification code sent."}});
  });
}

}  // namespace nodara::svc
