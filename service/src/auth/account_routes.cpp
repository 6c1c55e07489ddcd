// E-mail/password accounts: registration, codes, login, password reset and the
// account operations of a signed-in user.
#include <iostream>

#include "routes.hpp"
#include "util/clock.hpp"
#include "util/random.hpp"

namespace nodara::svc {
namespace {

const std::vector<std::string> kCodeTypes = {"registration", "reset_password", "link_native", "update_email"};

json tokenAnswer(App& app, const std::string& userId) {
  auto u = app.users.byId(userId);
  if (!u) throw ApiError::message(400, "This account no longer exists.");
  return {{"token", issueToken(app, *u)}};
}

[[noreturn]] void tooMany(const std::string& text) { throw ApiError::message(429, text); }

// Stores a fresh code and mails it, within the per-address and per-client limits.
void sendCode(App& app, const Request& req, PendingCode pending) {
  auto now = nowMs();
  RateLimiter::Rule perClient{app.settings.mailsPerClientPerHour, 3'600'000};
  if (!app.limiter.wouldAllow("mail:" + pending.email, limits::kMailsPerAddress, now) ||
      !app.limiter.allow("mail-ip:" + req.remoteIp, perClient, now)) {
    tooMany("Too many codes requested. Please try again later.");
  }
  app.limiter.allow("mail:" + pending.email, limits::kMailsPerAddress, now);
  std::string code = randomCode();
  auto issued = app.codes.issue(pending.email, pending.purpose, code, now);
  pending.codeHash = issued.codeHash;
  pending.expiresAt = issued.expiresAt;
  pending.sentAt = issued.sentAt;
  app.auth.putCode(pending);
  try {
    app.mailer->send(codeMail(pending.email, pending.purpose, code, app.settings.codeTtlSeconds / 60));
  } catch (const std::exception& e) {
    std::cerr << "error: mail to a user could not be sent: " << e.what() << std::endl;
    throw ApiError::message(502, "The email could not be sent. Please try again later.");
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

// Checks `code` against the given pending codes of one address. On success the
// matching code is spent and returned; otherwise every live code counts a wrong try.
PendingCode acceptCode(App& app, const std::vector<PendingCode>& pending, const std::string& code) {
  if (pending.empty()) throw ApiError::message(400, "Invalid or expired code. Please request a new one.");
  auto now = nowMs();
  for (const auto& p : pending) {
    if (app.codes.check(p, code, now) != CodeCheck::Accepted) continue;
    if (app.auth.consumeCode(p.email, p.purpose, p.codeHash)) return p;
    throw ApiError::message(400, "Invalid or expired code. Please request a new one.");  // spent concurrently
  }
  CodeCheck worst = CodeCheck::Expired;
  for (const auto& p : pending) {
    auto c = app.codes.check(p, code, now);
    if (c == CodeCheck::Wrong) {
      app.auth.countWrongTry(p.email, p.purpose);
      // The try that reaches the limit already answers as such.
      worst = p.attempts + 1 >= CodeRules::kMaxWrongTries ? CodeCheck::TooManyTries : CodeCheck::Wrong;
    } else if (c == CodeCheck::TooManyTries && worst == CodeCheck::Expired) {
      worst = CodeCheck::TooManyTries;
    }
  }
  throw ApiError::message(400, checkFailureText(worst));
}

void requireFreeLoginEmail(App& app, const std::string& email, const std::string& userId, const std::string& field) {
  auto other = app.users.byLoginEmail(email);
  if (other && other->id != userId && other->loginEmailVerified) {
    throw ApiError::field(409, field, "An account with this email already exists.");
  }
}

// The password of a signed-in user, when the account has one (never 401: that would sign the client out).
void checkCurrentPassword(App& app, const User& u, const std::optional<std::string>& current) {
  if (!u.passwordHash) return;
  if (!current || current->empty()) throw ApiError::field(400, "currentPassword", "Enter your current password.");
  if (!app.hasher.verify(*u.passwordHash, *current)) throw ApiError::message(403, "Current password is incorrect.");
}

std::string defaultName(const std::string& email) { return email.substr(0, email.find('@')); }

}  // namespace

void addAuthRoutes(Router& r, App& app) {
  using V = http::verb;

  r.add(V::post, "/api/auth/register", Work::Hashing, [&app](Request& req) {
    auto body = jsonBody(req);
    auto email = normaliseEmail(requireString(body, "email"), "email");
    auto password = requireString(body, "password");
    checkNewPassword(password, "password");
    auto name = optString(body, "name").value_or("");
    if (name.empty()) name = defaultName(email);
    if (name.size() > 100) name.resize(100);

    auto existing = app.users.byLoginEmail(email);
    if (existing && existing->loginEmailVerified) {
      throw ApiError::field(409, "email", "An account with this email already exists.");
    }
    std::string id;
    auto hash = app.hasher.hash(password);
    if (existing) {
      // Nobody could sign in to an unverified account yet: the newest registration wins.
      id = existing->id;
      app.users.updateUnverifiedRegistration(id, name, hash);
    } else {
      User u;
      u.id = randomUuid();
      u.email = email;
      u.name = name;
      u.provider = "local";
      u.loginEmail = email;
      u.passwordHash = hash;
      try {
        app.users.insert(u);
      } catch (const DbError& e) {
        if (e.uniqueViolation) throw ApiError::field(409, "email", "An account with this email already exists.");
        throw;
      }
      id = u.id;
    }
    sendCode(app, req, pendingFor(email, "registration", id, std::nullopt));
    return Response::json(200, {{"message", "Verification code sent."}});
  });

  r.add(V::post, "/api/auth/login", Work::Hashing, [&app](Request& req) {
    auto body = jsonBody(req);
    auto emailText = requireString(body, "email");
    auto password = requireString(body, "password");
    auto now = nowMs();
    RateLimiter::Rule perClient{app.settings.loginsPerClientPer15Min, 900'000};
    if (!app.limiter.allow("login-ip:" + req.remoteIp, perClient, now)) {
      tooMany("Too many sign-in attempts. Please try again later.");
    }
    std::string email;
    try {
      email = normaliseEmail(emailText, "email");
    } catch (const ApiError&) {
      throw ApiError::message(401, "Invalid email or password.");
    }
    if (!app.limiter.wouldAllow("login-fail:" + email, limits::kLoginFailuresPerAddress, now)) {
      tooMany("Too many failed sign-in attempts for this account. Please try again later.");
    }
    auto u = app.users.byLoginEmail(email);
    bool ok = u && u->passwordHash ? app.hasher.verify(*u->passwordHash, password)
                                   : (app.hasher.verify(app.dummyHash, password), false);
    if (!ok) {
      app.limiter.allow("login-fail:" + email, limits::kLoginFailuresPerAddress, now);
      throw ApiError::message(401, "Invalid email or password.");
    }
    if (!u->loginEmailVerified) {
      // The client now asks for the code; mail one unless a live one is waiting.
      auto pending = app.auth.code(email, "registration");
      if (!pending || pending->expiresAt <= now || pending->attempts >= CodeRules::kMaxWrongTries) {
        try {
          sendCode(app, req, pendingFor(email, "registration", u->id, std::nullopt));
        } catch (const ApiError&) {
          // Limits reached: the user can still ask for a code with "Resend code" later.
        }
      }
      throw ApiError::message(403, "email_not_verified");
    }
    app.limiter.reset("login-fail:" + email);
    return Response::json(200, {{"token", issueToken(app, *u)}});
  });

  r.add(V::post, "/api/auth/verify-email", Work::Blocking, [&app](Request& req) {
    auto body = jsonBody(req);
    auto email = normaliseEmail(requireString(body, "email"), "email");
    auto code = requireString(body, "code");
    std::vector<PendingCode> pending;
    for (auto& p : app.auth.codesFor(email))
      if (p.purpose != "reset_password") pending.push_back(std::move(p));
    auto spent = acceptCode(app, pending, code);
    if (!spent.userId) throw ApiError::message(400, "Invalid or expired code. Please request a new one.");
    requireFreeLoginEmail(app, email, *spent.userId, "email");
    try {
      app.users.setVerifiedLogin(*spent.userId, email, spent.purpose == "link_native" ? spent.payload : std::nullopt);
    } catch (const DbError& e) {
      if (e.uniqueViolation) throw ApiError::field(409, "email", "An account with this email already exists.");
      throw;
    }
    applyOwner(app, email);
    return Response::json(200, tokenAnswer(app, *spent.userId));
  });

  r.add(V::post, "/api/auth/resend-code", Work::Blocking, [&app](Request& req) {
    auto body = jsonBody(req);
    auto email = normaliseEmail(requireString(body, "email"), "email");
    auto type = requireString(body, "type");
    if (std::find(kCodeTypes.begin(), kCodeTypes.end(), type) == kCodeTypes.end()) {
      throw ApiError::field(400, "type", "Unknown code type.");
    }
    auto now = nowMs();
    const std::string cooldownKey = "resend:" + type + ":" + email;
    if (!app.limiter.wouldAllow(cooldownKey, limits::kResendCooldown, now)) {
      tooMany("Please wait a minute before requesting another code.");
    }
    PendingCode next;
    if (type == "registration") {
      auto u = app.users.byLoginEmail(email);
      if (!u) throw ApiError::message(404, "No account found for this email.");
      if (u->loginEmailVerified) throw ApiError::message(400, "This email is already verified.");
      next = pendingFor(email, type, u->id, std::nullopt);
    } else {
      auto existing = app.auth.code(email, type);
      if (!existing) throw ApiError::message(400, "There is no pending request for this email. Please start again.");
      next = pendingFor(email, type, existing->userId, existing->payload);
    }
    sendCode(app, req, next);
    app.limiter.allow(cooldownKey, limits::kResendCooldown, now);
    return Response::json(200, {{"message", "A new code has been sent."}});
  });

  r.add(V::post, "/api/auth/forgot-password", Work::Hashing, [&app](Request& req) {
    auto body = jsonBody(req);
    auto email = normaliseEmail(requireString(body, "email"), "email");
    auto password = requireString(body, "newPassword");
    checkNewPassword(password, "newPassword");
    auto u = app.users.byLoginEmail(email);
    if (!u) throw ApiError::message(404, "No account found for this email.");
    // The new password takes effect only once the mailed code is confirmed.
    sendCode(app, req, pendingFor(email, "reset_password", u->id, app.hasher.hash(password)));
    return Response::json(200, {{"message", "Verification code sent."}});
  });

  r.add(V::post, "/api/auth/reset-password", Work::Blocking, [&app](Request& req) {
    auto body = jsonBody(req);
    auto email = normaliseEmail(requireString(body, "email"), "email");
    auto code = requireString(body, "code");
    std::vector<PendingCode> pending;
    if (auto p = app.auth.code(email, "reset_password")) pending.push_back(*p);
    auto spent = acceptCode(app, pending, code);
    if (!spent.userId || !spent.payload) throw ApiError::message(400, "Invalid or expired code. Please request a new one.");
    // Confirming the code proves the address, so an unverified account becomes verified.
    app.users.setVerifiedLogin(*spent.userId, email, spent.payload);
    applyOwner(app, email);
    return Response::json(200, tokenAnswer(app, *spent.userId));
  });

  r.add(V::post, "/api/auth/link-native", Work::Hashing, [&app](Request& req) {
    auto u = requireUser(app, req);
    auto body = jsonBody(req);
    auto email = normaliseEmail(requireString(body, "email"), "email");
    auto password = requireString(body, "password");
    checkNewPassword(password, "password");
    if (u.loginEmail && u.loginEmailVerified) {
      throw ApiError::message(400, "This account already has an email and password sign-in.");
    }
    requireFreeLoginEmail(app, email, u.id, "email");
    sendCode(app, req, pendingFor(email, "link_native", u.id, app.hasher.hash(password)));
    return Response::json(200, {{"message", "Verification code sent."}});
  });

  r.add(V::post, "/api/auth/change-password", Work::Hashing, [&app](Request& req) {
    auto u = requireUser(app, req);
    auto body = jsonBody(req);
    auto current = optString(body, "currentPassword");
    auto password = requireString(body, "newPassword");
    checkNewPassword(password, "newPassword");
    if (!u.loginEmail || !u.loginEmailVerified) {
      throw ApiError::message(400, "Add an email and password sign-in to this account first.");
    }
    checkCurrentPassword(app, u, current);
    app.users.setPassword(u.id, app.hasher.hash(password));
    return Response::json(200, {{"message", "Password changed."}});
  });

  r.add(V::post, "/api/auth/update-native-email", Work::Hashing, [&app](Request& req) {
    auto u = requireUser(app, req);
    auto body = jsonBody(req);
    auto email = normaliseEmail(requireString(body, "newEmail"), "newEmail");
    checkCurrentPassword(app, u, optString(body, "currentPassword"));
    if (u.loginEmail && *u.loginEmail == email && u.loginEmailVerified) {
      throw ApiError::field(400, "newEmail", "This is already your sign-in email.");
    }
    requireFreeLoginEmail(app, email, u.id, "newEmail");
    sendCode(app, req, pendingFor(email, "update_email", u.id, std::nullopt));
    return Response::json(200, {{"message", "Verification code sent."}});
  });
}

}  // namespace nodara::svc
