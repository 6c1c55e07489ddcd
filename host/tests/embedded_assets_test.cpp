/*
 * Checks how request paths map to embedded files. A small fixed table drives resolve_asset through
 * exact names, a query string, a percent-encoded character, nested paths and an interface route
 * that falls back to the entry page. It also shows that /missing.js and a path climbing with ..
 * resolve to nothing. A second test checks that the executable's own table serves an entry page at
 * the root.
 */
#include "app/embedded_files.h"

#include <gtest/gtest.h>

namespace nodara::host {
namespace {

const EmbeddedFile kFiles[] = {
    {"/assets/logo.svg", "<svg/>"},
    {"/assets/video/demo.en.vtt", "WEBVTT"},
    {"/assets/video/demo.webm", "webm"},
    {"/index.html", "<html>"},
    {"/main-AB12.js", "js"},
    {"/styles.css", "css"},
};

TEST(EmbeddedAssets, ServesFilesWithTheirMimeTypeAndFallsBackToTheEntryPage) {
  struct Case {
    const char* request;
    std::optional<std::string_view> bytes;
    const char* mime;
  };
  const Case cases[] = {
      {"/", "<html>", "text/html; charset=utf-8"},
      {"/index.html", "<html>", "text/html; charset=utf-8"},
      {"/main-AB12.js", "js", "text/javascript; charset=utf-8"},
      {"/styles.css?v=1", "css", "text/css; charset=utf-8"},
      {"/assets/logo.svg", "<svg/>", "image/svg+xml"},
      {"/assets/%6Cogo.svg", "<svg/>", "image/svg+xml"},
      {"/assets/video/demo.webm", "webm", "video/webm"},
      {"/assets/video/demo.en.vtt", "WEBVTT", "text/vtt; charset=utf-8"},
      {"/projects/42", "<html>", "text/html; charset=utf-8"},  // an interface route
      {"/missing.js", std::nullopt, ""},
      {"/../index.html", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    auto asset = resolve_asset(kFiles, c.request);
    // Presence is compared first so the next lines never dereference an empty optional, and each
    // message names the request of a failing row.
    ASSERT_EQ(asset.has_value(), c.bytes.has_value()) << c.request;
    if (!asset) continue;
    EXPECT_EQ(asset->bytes, *c.bytes) << c.request;
    EXPECT_EQ(asset->mime_type, c.mime) << c.request;
  }
}

TEST(EmbeddedAssets, TheExecutableCarriesAnEntryPage) {
  auto files = embedded_files();
  ASSERT_FALSE(files.empty());
  auto index = resolve_asset(files, "/");
  ASSERT_TRUE(index.has_value());
  // Only a substring is checked, so any page containing an opening html tag passes.
  EXPECT_NE(index->bytes.find("<html"), std::string_view::npos);
}

}  // namespace
}  // namespace nodara::host
