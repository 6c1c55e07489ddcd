// Health, discovery and the product web site's files for self-hosting.
#include <filesystem>

#include "routes.hpp"
#include "util/read_file.hpp"

namespace nodara::svc {

void addSiteRoutes(Router& r, App& app) {
  using V = http::verb;

  // Answered on the I/O thread without touching the database, so it stays quick under load.
  r.add(V::get, "/api/health", Work::Inline, [&app](Request&) {
    json body = {{"status", "healthy"}};
    if (!app.settings.healthToken.empty()) body["verificationToken"] = app.settings.healthToken;
    return Response::json(200, body);
  });

  r.add(V::get, "/.well-known/api-config.json", Work::Inline, [&app](Request&) {
    return Response::json(200, {{"version", app.settings.appVersion},
                                {"primary", app.settings.publicUrl},
                                {"fallbacks", app.settings.apiFallbacks}});
  });

  r.add(V::get, "/version.json", Work::Blocking, [&app](Request&) {
    json body = {{"app", app.kv.get("release_stable").value_or(app.settings.appVersion)}};
    auto beta = app.kv.get("release_beta").value_or(app.settings.betaVersion);
    if (!beta.empty()) body["beta"] = beta;
    return Response::json(200, body);
  });

  r.add(V::get, "/whatsnew.json", Work::Blocking, [&app](Request&) {
    std::vector<std::filesystem::path> candidates;
    if (!app.settings.whatsNewFile.empty()) candidates.emplace_back(app.settings.whatsNewFile);
    if (!app.settings.webRoot.empty()) {
      candidates.push_back(std::filesystem::path(app.settings.webRoot) / "whatsnew.json");
      candidates.push_back(std::filesystem::path(app.settings.webRoot) / "assets" / "data" / "whatsnew.json");
    }
    for (const auto& c : candidates) {
      if (auto text = readFile(c)) {
        auto j = json::parse(*text, nullptr, false);
        if (j.is_array()) return Response::json(200, j);
      }
    }
    return Response::json(200, json::array());
  });
}

}  // namespace nodara::svc
