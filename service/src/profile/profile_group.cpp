// The signed-in user's profile and public key.
#include "profile/profile_group.hpp"

#include "app.hpp"

namespace nodara::svc {
namespace {

// Absent optional fields are left out of the result rather than sent as null. The one exception is
// suspension expiresAt, which is always present and is null when unset. The login email and the
// native-password flag are reported only once that login email is verified.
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

// A missing key gives an empty optional. The limit counts bytes, not characters: with max 100, a
// 101-byte name is rejected with a 400 that names the field.
std::optional<std::string> boundedText(const json& body, const std::string& key, std::size_t max) {
  auto v = optString(body, key);
  if (v && v->size() > max) {
    throw ApiError::field(400, key, "The " + key + " field must be at most " + std::to_string(max) + " characters.");
  }
  return v;
}

// Role, suspension and the e-mail address are the service's to set, never the client's.
ProfileUpdate profileUpdate(const json& body) {
  ProfileUpdate p;
  p.name = boundedText(body, "name", 100);
  if (p.name && p.name->empty()) p.name.reset();  // the client sends "" for "no name given"
  p.avatarUrl = boundedText(body, "avatarUrl", 4096);
  p.headline = boundedText(body, "headline", 300);
  p.readmeContent = boundedText(body, "readmeContent", 100000);
  p.alias = boundedText(body, "alias", 64);
  // An absent or null linksJson leaves the stored links untouched.
  if (auto it = body.find("linksJson"); it != body.end() && !it->is_null()) {
    // Accepts the JSON text the client sends, or the object itself.
    json links = it->is_string() ? json::parse(it->get<std::string>(), nullptr, false) : *it;
    if (!links.is_object()) throw ApiError::field(400, "linksJson", "linksJson must be a JSON object.");
    for (auto& [k, v] : links.items()) {
      if (!v.is_string() && !v.is_null()) throw ApiError::field(400, "linksJson", "Each link must be a text.");
    }
    p.linksJson = links.dump();
    // The limit is measured on the compact re-serialised form that gets stored, not on what the
    // client sent.
    if (p.linksJson->size() > 10000) throw ApiError::field(400, "linksJson", "Too many links.");
  }
  p.isBetaTester = optBool(body, "isBetaTester");
  p.showContactsPublicly = optBool(body, "showContactsPublicly");
  return p;
}

class ProfileGroup final : public Group {
public:
  explicit ProfileGroup(App& app) : app_(app) {}

  void addRoutes(Router& r) override {
    using V = http::verb;

    // Reading needs only a signed-in caller. Both writes below require `Policy::active()`.
    r.add(V::get, "/api/user/profile", Policy::signedIn(), Work::Blocking,
          [](Request& req) { return Response::json(200, profileJson(caller(req))); });

    r.add(V::put, "/api/user/profile", Policy::active(), Work::Blocking, [this](Request& req) {
      const auto& u = caller(req);
      auto body = jsonBody(req);
      app_.users.updateProfile(u.id, profileUpdate(body));
      // Reads the user back after the update, so the answer shows the stored values. A user who is
      // gone by then gets a 401, as an invalid session would.
      auto updated = app_.users.byId(u.id);
      if (!updated) throw ApiError::message(401, "Invalid or expired session token.");
      return Response::json(200, profileJson(*updated));
    });

    r.add(V::post, "/api/user/public-key", Policy::active(), Work::Blocking, [this](Request& req) {
      const auto& u = caller(req);
      auto body = jsonBody(req);
      auto key = requireString(body, "publicKey");
      // Keys over 16384 bytes are refused before anything is written.
      if (key.size() > 16384) throw ApiError::field(400, "publicKey", "The public key is too long.");
      app_.users.setPublicKey(u.id, key);
      return Response::json(200, {{"message", "Public key saved."}});
    });
  }

private:
  App& app_;
};

}  // namespace

std::unique_ptr<Group> makeProfileGroup(App& app) { return std::make_unique<ProfileGroup>(app); }

}  // namespace nodara::svc
