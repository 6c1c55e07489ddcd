// Health, discovery and the product web site's release notes for self-hosting.
#include "site/site_group.hpp"

#include <filesystem>

#include "app.hpp"
#include "site/database_watch.hpp"
#include "util/read_file.hpp"

namespace nodara::svc {
namespace {

class SiteGroup final : public Group {
public:
  explicit SiteGroup(App& app) : app_(app) {}

  void addRoutes(Router& r) override {
    using V = http::verb;
    const auto anyone = Policy::anyone();

    // Answered on the I/O thread from what the watch last learnt, so it stays quick
    // under load and answers even while the database does not.
    r.add(V::get, "/api/health", anyone, Work::Inline, [this](Request&) {
      const bool database = watch_.answering();
      json body = {{"status", database ? "healthy" : "degraded"}};
      if (!database) body["error"] = "The database is not answering.";
      if (!app_.settings.healthToken.empty()) body["verificationToken"] = app_.settings.healthToken;
      return Response::json(database ? 200 : 503, body);
    });

    r.add(V::get, "/.well-known/api-config.json", anyone, Work::Inline, [this](Request&) {
      return Response::json(200, {{"version", app_.settings.appVersion},
                                  {"primary", app_.settings.publicUrl},
                                  {"fallbacks", app_.settings.apiFallbacks}});
    });

    r.add(V::get, "/whatsnew.json", anyone, Work::Blocking, [this](Request&) { return whatsNew(); });
  }

private:
  Response whatsNew() {
    std::vector<std::filesystem::path> candidates;
    if (!app_.settings.whatsNewFile.empty()) candidates.emplace_back(app_.settings.whatsNewFile);
    if (!app_.settings.webRoot.empty()) {
      candidates.push_back(std::filesystem::path(app_.settings.webRoot) / "whatsnew.json");
      candidates.push_back(std::filesystem::path(app_.settings.webRoot) / "assets" / "data" / "whatsnew.json");
    }
    for (const auto& c : candidates) {
      if (auto text = readFile(c)) {
        auto j = json::parse(*text, nullptr, false);
        if (j.is_array()) return Response::json(200, j);
      }
    }
    return Response::json(200, json::array());
  }

  App& app_;
  DatabaseWatch watch_{app_.db, std::chrono::seconds(2), std::chrono::seconds(app_.settings.databaseTimeoutSeconds)};
};

}  // namespace

std::unique_ptr<Group> makeSiteGroup(App& app) { return std::make_unique<SiteGroup>(app); }

}  // namespace nodara::svc
