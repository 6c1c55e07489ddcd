// Releases per channel: /version.json answers the newest announced version of
// each, and announcing one tells every open stream.
#include "releases/releases_group.hpp"

#include "app.hpp"

namespace nodara::svc {
namespace {

class ReleasesGroup final : public Group {
public:
  explicit ReleasesGroup(App& app) : app_(app) {}

  void addRoutes(Router& r) override {
    using V = http::verb;

    r.add(V::get, "/version.json", Policy::anyone(), Work::Blocking, [this](Request&) {
      json body = {{"app", app_.kv.get("release_stable").value_or(app_.settings.appVersion)}};
      auto beta = app_.kv.get("release_beta").value_or(app_.settings.betaVersion);
      if (!beta.empty()) body["beta"] = beta;
      return Response::json(200, body);
    });

    // /version.json follows and every open stream gets the unnamed {app, channel}
    // message that triggers update checks.
    r.add(V::post, "/api/admin/releases", Policy::staff(StaffRank::Admin), Work::Blocking, [this](Request& req) {
      auto body = jsonBody(req);
      auto version = requireString(body, "app");
      auto channel = optString(body, "channel").value_or("stable");
      if (channel != "stable" && channel != "beta") {
        throw ApiError::field(400, "channel", "Channel must be stable or beta.");
      }
      if (version.size() > 64) throw ApiError::field(400, "app", "The version is too long.");
      app_.kv.set(channel == "beta" ? "release_beta" : "release_stable", version);
      json message = {{"app", version}, {"channel", channel}};
      auto id = app_.hub.publish("", message.dump());
      return Response::json(200, {{"id", id}});
    });
  }

private:
  App& app_;
};

}  // namespace

std::unique_ptr<Group> makeReleasesGroup(App& app) { return std::make_unique<ReleasesGroup>(app); }

}  // namespace nodara::svc
