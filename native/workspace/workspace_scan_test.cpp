/*
 * Tests for scan_workspace, is_project_cloned and the command wiring, run against real temporary
 * folders. They cover sort order, link handling, names the platform cannot decode, and error
 * messages carrying both path and system reason. They also cover paths with embedded NUL bytes,
 * which must fail rather than be truncated.
 */
#include "core/dispatcher.h"
#include "platform/os_error.h"
#include "testing/os_test_support.h"
#include "workspace/workspace_commands.h"
#include "workspace/workspace_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace nodara::workspace {
namespace {

namespace fs = std::filesystem;

using test_support::TempDir;

// Records a failed scan as a non-fatal test failure showing its error text.
Json scan_ok(const std::string& path) {
  const auto result = scan_workspace(path);
  EXPECT_TRUE(result.ok()) << result.error_text();
  return result.json();
}

TEST(ScanWorkspace, ListsVisibleFoldersSortedByUtf8Bytes) {
  TempDir ws;
  // The expected order is bytewise: A and Zeta, then _x, then the lowercase names, with the
  // non-ASCII name last. .git is hidden and notes.md is not a folder.
  for (const char* folder : {"b/", "A/", ".git/", "deps/", "_x/", "\xC3\xA9t\xC3\xA9/", "Zeta/", "apple/"}) ws.make(folder);
  ws.make("notes.md");
  ws.make("deps/inner/");  // no recursion
  EXPECT_EQ(scan_ok(ws.str()), Json({"A", "Zeta", "_x", "apple", "b", "deps", "\xC3\xA9t\xC3\xA9"}));
}

TEST(ScanWorkspace, SkipsLinksEvenToFolders) {
  TempDir ws;
  ws.make("real/");
  // A link to a real folder and a dangling link must both be left out of the listing.
  ASSERT_TRUE(testing_support::make_link(ws.path() / "real", ws.path() / "linked", true));
  ASSERT_TRUE(testing_support::make_link(ws.path() / "gone", ws.path() / "dangling", true));
  EXPECT_EQ(scan_ok(ws.str()), Json({"real"}));
}

TEST(ScanWorkspace, UndecodableNamesAreReplacedNotDropped) {
  TempDir ws;
#ifdef _WIN32
  // Windows names are UTF-16; what UTF-8 cannot carry is an unpaired surrogate.
  const bool made = CreateDirectoryW((ws.path().native() + L"\\bad\xD800name").c_str(), nullptr);
  if (!made && testing_support::running_under_wine()) GTEST_SKIP() << "Wine refuses names with unpaired surrogates";
  ASSERT_TRUE(made);
#else
  ws.make("bad\xFFname/");
#endif
  // Expects the undecodable part to come back replaced while the rest of the name survives, so the
  // folder is still listed.
  EXPECT_EQ(scan_ok(ws.str()), Json({"bad\xEF\xBF\xBDname"}));
}

TEST(ScanWorkspace, EmptyFolderIsAnEmptyList) {
  TempDir ws;
  EXPECT_EQ(scan_ok(ws.str()), Json::array());
}

TEST(ScanWorkspace, UnreadableFolderFailsWithPathAndReason) {
  TempDir ws;
  const std::string missing = ws.str() + "/missing";
  const auto result = scan_workspace(missing);
  ASSERT_FALSE(result.ok());
  // Even a failure carries a string answer, the error message.
  EXPECT_TRUE(result.answer().is_string());
  const std::string file = ws.make("file.txt").string();
#ifdef _WIN32
  // The system's wording differs between Windows versions and Wine; the shape does not.
  EXPECT_THAT(result.error_text(),
              ::testing::MatchesRegex("Failed to read directory '.*missing': .+ \\(os error \\d+\\)"));
  EXPECT_THAT(scan_workspace(file).error_text(),
              ::testing::MatchesRegex("Failed to read directory '.*file.txt': .+ \\(os error \\d+\\)"));
#else
  // On POSIX the reason is the system's text followed by the errno in parentheses.
  EXPECT_EQ(result.error_text(), "Failed to read directory '" + missing + "': No such file or directory (os error 2)");
  EXPECT_EQ(scan_workspace(file).error_text(), "Failed to read directory '" + file + "': Not a directory (os error 20)");
#endif
}

TEST(WorkspaceCommands, PathWithNulIsNeverCutShort) {
  TempDir ws;
  ws.make("p/index.html");
  // The 11-byte literal keeps the embedded NUL, so the path continues past it. The scan must
  // reject it as invalid rather than list the folder in front of the NUL.
  const std::string cut = ws.str() + std::string("\0/elsewhere", 11);
#ifdef _WIN32
  const std::string invalid = platform::os_error_reason(ERROR_INVALID_NAME);
#else
  const std::string invalid = "Invalid argument (os error 22)";
#endif
  EXPECT_EQ(scan_workspace(cut).error_text(), "Failed to read directory '" + cut + "': " + invalid);
  // Without the NUL part this folder would be cloned and static, so false and unknown show the
  // whole string was used.
  EXPECT_FALSE(is_project_cloned(ws.str() + "/p" + std::string("\0x", 2)));
  EXPECT_EQ(detect_project_stack(ws.str() + "/p" + std::string("\0x", 2)), "unknown");
}

TEST(IsProjectCloned, TrueOnlyForAFolderWithEntries) {
  TempDir ws;
  ws.make("empty/");
  ws.make("only-file/x");
  ws.make("hidden-only/.git/");
  const fs::path file = ws.make("plain.txt");
  // The link points at only-file, which has an entry, so a link to a full folder counts as cloned.
  ASSERT_TRUE(testing_support::make_link(ws.path() / "only-file", ws.path() / "link-to-full", true));

  struct Case {
    std::string path;
    bool cloned;
  };
  const std::vector<Case> cases = {
      {ws.str() + "/empty", false},       {ws.str() + "/only-file", true},
      {ws.str() + "/hidden-only", true},  {file.string(), false},
      {ws.str() + "/missing", false},     {"", false},
      {ws.str() + "/link-to-full", true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_project_cloned(c.path), c.cloned) << c.path;
}

TEST(WorkspaceCommands, AnswerThroughTheDispatcher) {
  TempDir ws;
  ws.make("p/package.json");
  const auto& table = command_table();
  auto call = [&](const char* name, const std::string& path) {
    // Goes through prepare and run as a caller would, with the path as a named JSON argument.
    return std::get<PreparedCall>(table.prepare(name, Json{{"path", path}})).run();
  };
  EXPECT_EQ(call("scan_workspace", ws.str()).answer(), Json({"p"}));
  EXPECT_EQ(call("is_project_cloned", ws.str() + "/p").answer(), Json(true));
  EXPECT_EQ(call("detect_project_stack", ws.str() + "/p").answer(), Json("node"));
  // p is not a git repository, so both git flags come back false.
  EXPECT_EQ(call("check_git_status", ws.str() + "/p").answer().dump(), R"({"is_dirty":false,"needs_push":false})");
}

}  // namespace
}  // namespace nodara::workspace
