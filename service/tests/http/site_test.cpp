/*
 * Starts one service on a generated web root and checks, over HTTP, the surface that needs no
 * account: health and discovery documents, static files with fallback to index.html, CORS answers
 * and 405s. All tests in the suite share this service and root, and they only read from it.
 */
#include <fstream>

#include "fixture.hpp"

using ts::http::verb;

class SiteTest : public ServiceTest {
protected:
  static void SetUpTestSuite() {
    root_ = ts::freshDir("web");
    std::filesystem::create_directories(root_ / "assets" / "data");
    std::ofstream(root_ / "index.html") << "<!doctype html><title>Nodara</title><app-root></app-root>";
    std::ofstream(root_ / "main-ABC.js") << "console.log(1)";
    std::ofstream(root_ / "assets" / "data" / "whatsnew.json") << R"([{"version":"1.0.3"}])";
    // secret.txt is written beside the web root, not inside it, so the traversal paths below have
    // a real file they could reach if a path escaped the root.
    std::ofstream(root_.parent_path() / "secret.txt") << "secret";
    startService({"--web-root", root_.string(), "--health-token", "NODARA-TEST-1", "--public-url",
                  "https://api.example.com", "--api-fallbacks", "https://api2.example.com", "--cors-origins",
                  "https://app.example.com"});
  }
  static inline std::filesystem::path root_;
};

TEST_F(SiteTest, HealthAndDiscoveryDocuments) {
  // The query string leaves the answer unchanged, and the --health-token value comes back as
  // verificationToken.
  auto h = ts::get(port(), "/api/health?_=123").json();
  EXPECT_EQ(h, (json{{"status", "healthy"}, {"verificationToken", "NODARA-TEST-1"}}));
  auto d = ts::get(port(), "/.well-known/api-config.json").json();
  EXPECT_EQ(d["primary"], "https://api.example.com");
  // primary and fallbacks echo --public-url and --api-fallbacks.
  EXPECT_EQ(d["fallbacks"], json::array({"https://api2.example.com"}));
  EXPECT_FALSE(d.value("version", "").empty());
  // version.json is expected to report the version in the whatsnew.json written above, and that
  // file is served at the site root from assets/data.
  EXPECT_EQ(ts::get(port(), "/version.json").json()["app"], "1.0.3");
  EXPECT_EQ(ts::get(port(), "/whatsnew.json").json(), json::parse(R"([{"version":"1.0.3"}])"));
}

TEST_F(SiteTest, WebRootServesFilesAndFallsBackToIndex) {
  auto js = ts::get(port(), "/main-ABC.js");
  EXPECT_EQ(js.status, 200);
  EXPECT_EQ(js.body, "console.log(1)");
  EXPECT_EQ(js.header("content-type"), "text/javascript; charset=utf-8");
  // Client routes, a query, a missing file and plain or percent-encoded parent paths must all get
  // index.html with 200, never secret.txt.
  for (const char* path : {"/", "/projects/42", "/login?x=1", "/missing.png", "/../secret.txt", "/%2e%2e/secret.txt"}) {
    auto r = ts::get(port(), path);
    EXPECT_EQ(r.status, 200) << path;
    EXPECT_NE(r.body.find("<app-root>"), std::string::npos) << path;
  }
  // Paths under /api never fall back to index.html; they get a JSON 404.
  auto api = ts::get(port(), "/api/does-not-exist");
  EXPECT_EQ(api.status, 404);
  EXPECT_EQ(api.json()["error"], "Not found.");
}

TEST_F(SiteTest, CorsAllowsTheDesktopPageAndTheWebOriginOnly) {
  // Each allowed origin, the desktop page's and the --cors-origins one, is echoed back on a
  // preflight and on a plain request.
  for (std::string origin : {"nodara-app://localhost", "https://app.example.com"}) {
    auto pre = ts::request(port(), verb::options, "/api/user/profile", {},
                           {{"Origin", origin}, {"Access-Control-Request-Method", "GET"},
                            {"Access-Control-Request-Headers", "authorization"}});
    EXPECT_EQ(pre.status, 204) << origin;
    EXPECT_EQ(pre.header("access-control-allow-origin"), origin);
    EXPECT_NE(pre.header("access-control-allow-headers").find("Authorization"), std::string::npos);
    EXPECT_EQ(ts::get(port(), "/api/health", {{"Origin", origin}}).header("access-control-allow-origin"), origin);
  }
  // Any other origin gets 403 on the preflight and no allow-origin header on either request.
  auto evil = ts::request(port(), verb::options, "/api/user/profile", {},
                          {{"Origin", "https://evil.example"}, {"Access-Control-Request-Method", "GET"}});
  EXPECT_EQ(evil.status, 403);
  EXPECT_EQ(evil.header("access-control-allow-origin"), "");
  EXPECT_EQ(ts::get(port(), "/api/health", {{"Origin", "https://evil.example"}}).header("access-control-allow-origin"), "");
}

TEST_F(SiteTest, UnknownMethodsOnKnownPathsAnswer405) {
  // DELETE is not registered here; Allow lists the methods that are, GET then PUT.
  auto r = ts::request(port(), verb::delete_, "/api/user/profile");
  EXPECT_EQ(r.status, 405);
  EXPECT_EQ(r.header("allow"), "GET, PUT");
}
