// The signed-in user's profile and public key.
#include "routes.hpp"
#include "util/clock.hpp"

namespace nodara::svc {
namespace {

json profileJson(const User& u) {
  json suspension = {{"isSuspended", u.isSuspended}, {"reason", u.suspensionReason}, {"expiresAt", nullptr}};
  if (u.suspensionExpiresAt) suspension["expiresAt"] = *u.suspensionExpiresAt;
  json p = {{"id", u.id},
            {"name", u.name},
            {"email", contactEmail(u)},
            {"avatarUrl", u.avatarUrl},
            {"headline", u.headline},
            {"linksJson", u.linksJson},
            {"isBetaTester", u.isBetaTester},
            {"alias", u.alias},
            {"showContactsPublicly", u.showContactsPublicly},
            {"globalRole", u.globalRole},
            {"suspensionStatus", suspension},
            {"provider", u.provider},
            {"hasNativePassword", u.passwordHash.has_value() && u.loginEmailVerified},
            {"isNativeEmailVerified", u.loginEmailVerified}};
  if (u.readmeContent) p["readmeContent"] = *u.readmeContent;
  if (u.loginEmail && u.loginEmailVerified) p["nativeLoginEmail"] = *u.loginEmail;
  if (u.githubLogin) p["githubLogin"] = *u.githubLogin;
  return p;
}

std::optional<std::string> boundedText(const json& body, const std::string& key, std::size_t max) {
  auto v = optString(body, key);
  if (v && v->size() > max) {
    throw ApiError::field(400, key, "The " + key + " field must be at most " + std::to_string(max) + " characters.");
  }
  return v;
}

}  // namespace

void addProfileRoutes(Router& r, App& app) {
  using V = http::verb;

  r.add(V::get, "/api/user/profile", Work::Blocking,
        [&app](Request& req) { return Response::json(200, profileJson(requireUser(app, req))); });

  r.add(V::put, "/api/user/profile", Work::Blocking, [&app](Request& req) {
    auto u = requireUser(app, req);
    auto body = jsonBody(req);
    // Role, suspension and the e-mail address are the service's to set, never the client's.
    ProfileUpdate p;
    p.name = boundedText(body, "name", 100);
    if (p.name && p.name->empty()) p.name.reset();  // the client sends "" for "no name given"
    p.avatarUrl = boundedText(body, "avatarUrl", 4096);
    p.headline = boundedText(body, "headline", 300);
    p.readmeContent = boundedText(body, "readmeContent", 100000);
    p.alias = boundedText(body, "alias", 64);
    if (auto it = body.find("linksJson"); it != body.end() && !it->is_null()) {
      // Accepts the JSON text the client sends, or the object itself.
      json links = it->is_string() ? json::parse(it->get<std::string>(), nullptr, false) : *it;
      if (!links.is_object()) throw ApiError::field(400, "linksJson", "linksJson must be a JSON object.");
      for (auto& [k, v] : links.items()) {
        if (!v.is_string() && !v.is_null()) throw ApiError::field(400, "linksJson", "Each link must be a text.");
      }
      p.linksJson = links.dump();
      if (p.linksJson->size() > 10000) throw ApiError::field(400, "linksJson", "Too many links.");
    }
    p.isBetaTester = optBool(body, "isBetaTester");
    p.showContactsPublicly = optBool(body, "showContactsPublicly");
    app.users.updateProfile(u.id, p);
    auto updated = app.users.byId(u.id);
    if (!updated) throw ApiError::message(401, "Invalid or expired session token.");
    return Response::json(200, profileJson(*updated));
  });

  r.add(V::post, "/api/user/public-key", Work::Blocking, [&app](Request& req) {
    auto u = requireUser(app, req);
    auto body = jsonBody(req);
    auto key = requireString(body, "publicKey");
    if (key.size() > 16384) throw ApiError::field(400, "publicKey", "The public key is too long.");
    app.users.setPublicKey(u.id, key);
    return Response::json(200, {{"message", "Public key saved."}});
  });
}

}  // namespace nodara::svc
