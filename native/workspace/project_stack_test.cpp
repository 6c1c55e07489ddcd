/*
 * Table-driven tests for detect_project_stack. Each case builds a fresh temporary folder from its
 * entry names and compares the returned label, so the cases pin down which marker wins when
 * several are present. Two further tests cover paths that are not readable folders and markers
 * reached through symbolic links.
 */
#include "workspace/workspace_commands.h"
#include "workspace/workspace_test_support.h"

#include <gtest/gtest.h>

namespace nodara::workspace {
namespace {

namespace fs = std::filesystem;

using test_support::TempDir;

// One detection case: the folder contents to create and the label expected. The title is streamed
// into failure messages to tell cases apart.
struct StackCase {
  const char* title;
  std::vector<std::string> entries;  // trailing "/" makes a folder
  const char* stack;
};

// The cases read as a priority list. For example, package.json alone gives node, but adding
// next.config.js lifts it to react, and src-tauri/ outranks everything listed with it. Extensions
// are compared as written, so App.SLN is not a solution, and only top-level entries count.
TEST(DetectProjectStack, FirstMatchingRuleWins) {
  const std::vector<StackCase> cases = {
      {"nothing", {}, "unknown"},
      {"unrelated files", {"README.md", "docs/"}, "unknown"},
      {"tauri folder", {"src-tauri/"}, "tauri"},
      {"tauri beats package", {"src-tauri/", "package.json"}, "tauri"},
      {"angular beats next", {"angular.json", "next.config.js", "package.json"}, "angular"},
      {"plain package", {"package.json"}, "node"},
      {"next js", {"package.json", "next.config.js"}, "react"},
      {"next mjs", {"package.json", "next.config.mjs"}, "react"},
      {"vite react tsx", {"package.json", "vite.config.ts", "src/App.tsx"}, "react"},
      {"vite react jsx", {"package.json", "vite.config.js", "src/App.jsx"}, "react"},
      {"vite vue", {"package.json", "vite.config.ts", "src/App.vue"}, "node"},
      {"vite vue with main.tsx", {"package.json", "vite.config.ts", "src/App.vue", "src/main.tsx"}, "node"},
      {"vite without app falls through", {"package.json", "vite.config.ts", "src/main.tsx"}, "react"},
      {"vite alone", {"package.json", "vite.config.js", "src/"}, "node"},
      {"cra tsx", {"package.json", "public/index.html", "src/App.tsx"}, "react"},
      {"cra js", {"package.json", "public/index.html", "src/App.js"}, "react"},
      {"public index without app", {"package.json", "public/index.html", "src/App.jsx"}, "node"},
      {"app without public index", {"package.json", "src/App.js"}, "node"},
      {"main.tsx", {"package.json", "src/main.tsx"}, "react"},
      {"index.tsx", {"package.json", "src/index.tsx"}, "react"},
      {"marker may be a folder", {"package.json", "src/index.tsx/"}, "react"},
      {"package with dockerfile", {"package.json", "Dockerfile"}, "node"},
      {"solution and dockerfile", {"App.sln", "Dockerfile"}, "dotnet"},
      {"capitalised extension", {"App.SLN", "Dockerfile"}, "docker"},
      {"csproj", {"Api.csproj"}, "dotnet"},
      {"fsproj folder", {"Lib.fsproj/"}, "dotnet"},
      {"dot-only name has no extension", {".sln", "index.html"}, "static"},
      {"extension after last dot", {"app.sln.bak", "go.mod"}, "go"},
      {"compose yml", {"docker-compose.yml"}, "docker"},
      {"compose yaml", {"docker-compose.yaml", "go.mod"}, "docker"},
      {"go beats static", {"go.mod", "index.html"}, "go"},
      {"static page", {"index.html"}, "static"},
      {"nested marker ignored", {"sub/package.json"}, "unknown"},
  };
  for (const auto& c : cases) {
    // A new TempDir per case keeps markers from one case out of the next.
    TempDir project;
    for (const auto& entry : c.entries) project.make(entry);
    EXPECT_EQ(detect_project_stack(project.str()), c.stack) << c.title;
  }
}

// A missing path, a plain file and an empty string all give unknown rather than an error.
TEST(DetectProjectStack, MissingFolderOrFileIsUnknown) {
  TempDir dir;
  EXPECT_EQ(detect_project_stack(dir.str() + "/missing"), "unknown");
  EXPECT_EQ(detect_project_stack(dir.make("index.html").string()), "unknown");
  EXPECT_EQ(detect_project_stack(""), "unknown");
}

// A file link to a real package.json counts as that marker; a link whose target does not exist
// does not.
TEST(DetectProjectStack, MarkersCountThroughLinksButNotWhenDangling) {
  TempDir dir;
  dir.make("elsewhere/package.json");
  dir.make("project/");
  ASSERT_TRUE(testing_support::make_link(dir.path() / "elsewhere" / "package.json", dir.path() / "project" / "package.json", false));
  EXPECT_EQ(detect_project_stack(dir.str() + "/project"), "node");

  // index.html would give static if it counted, so unknown here shows the dangling link was
  // skipped.
  dir.make("dangling/");
  ASSERT_TRUE(testing_support::make_link(dir.path() / "nowhere", dir.path() / "dangling" / "index.html", false));
  EXPECT_EQ(detect_project_stack(dir.str() + "/dangling"), "unknown");
}

}  // namespace
}  // namespace nodara::workspace
