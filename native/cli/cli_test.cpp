// The dispatcher contract seen from outside: the real nodara-cli executable.
#include "core/command_result.h"
#include "platform/fs_path.h"
#include "platform/process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace nodara {
namespace {

namespace fs = std::filesystem;

struct CliRun {
  int code;
  std::string out;
  std::string err;
};

CliRun cli(const std::vector<std::string>& args) {
  auto result = platform::run_process(NODARA_CLI_PATH, args);
  if (auto* error = std::get_if<platform::ProcessError>(&result)) {
    ADD_FAILURE() << "nodara-cli did not start: " << error->reason;
    return {-1, {}, {}};
  }
  const auto& out = std::get<platform::ProcessOutput>(result);
  return {out.exit_code, out.stdout_text, out.stderr_text};
}

class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("nodara-cli-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "ws" / "B");
    fs::create_directories(dir / "ws" / "a");
    fs::create_directories(dir / "ws" / ".hidden");
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string path_arg(const fs::path& p) const { return Json{{"path", p.string()}}.dump(); }
  fs::path dir;
};

TEST_F(Cli, ValueIsOneCompactLineWithKeysInHandlerOrder) {
  EXPECT_EQ(cli({"invoke", "scan_workspace", path_arg(dir / "ws")}).out, "[\"B\",\"a\"]\n");
  const auto status = cli({"invoke", "check_git_status", path_arg(dir)});
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(status.out, "{\"is_dirty\":false,\"needs_push\":false}\n");
  EXPECT_EQ(status.err, "");
}

TEST_F(Cli, CommandErrorIsAJsonStringWithExitOne) {
  const fs::path missing = dir / "missing \"quoted\"";
  const auto run = cli({"invoke", "scan_workspace", path_arg(missing)});
  EXPECT_EQ(run.code, 1);
  const Json answer = Json::parse(run.out);
  ASSERT_TRUE(answer.is_string());
#ifdef _WIN32
  // Windows refuses the quote in a name; its wording varies between versions and Wine.
  EXPECT_EQ(answer.get<std::string>().rfind("Failed to read directory '" + missing.string() + "': ", 0), 0u);
  EXPECT_TRUE(answer.get<std::string>().ends_with(" (os error 123)")) << answer;
#else
  EXPECT_EQ(answer.get<std::string>(),
            "Failed to read directory '" + missing.string() + "': No such file or directory (os error 2)");
#endif
  EXPECT_EQ(run.out.find('\n'), run.out.size() - 1);
}

TEST_F(Cli, ShellRefusalsGoToStderrWithExitTwo) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"invoke", "open_project_in_ide", R"({"ide":"code","path":"/tmp"})"}, "unknown command: open_project_in_ide"},
      {{"invoke", "Scan_Workspace", "{}"}, "unknown command: Scan_Workspace"},
      {{"invoke", "scan_workspace", "{}"}, "invalid argument 'path' for command 'scan_workspace': missing"},
      {{"invoke", "scan_workspace"}, "invalid argument 'path' for command 'scan_workspace': missing"},
      {{"invoke", "detect_project_stack", R"({"path":7})"},
       "invalid argument 'path' for command 'detect_project_stack': expected a string"},
      {{"invoke", "is_project_cloned", R"({"path":null})"},
       "invalid argument 'path' for command 'is_project_cloned': expected a string"},
  };
  for (const auto& c : cases) {
    const auto run = cli(c.args);
    EXPECT_EQ(run.code, 2) << c.message;
    EXPECT_EQ(run.out, "") << c.message;
    EXPECT_EQ(run.err, c.message + "\n");
  }
}

TEST_F(Cli, NonAsciiPathsArriveIntact) {
  // On Windows the arguments travel as UTF-16, whatever the ANSI code page can show.
  const fs::path ws = dir / platform::path_from_utf8("caf\xC3\xA9 \xE2\x9C\x93");
  fs::create_directories(ws / platform::path_from_utf8("\xC3\xA9t\xC3\xA9 \xE6\x97\xA5"));
  const auto run = cli({"invoke", "scan_workspace", Json{{"path", platform::path_to_utf8(ws)}}.dump()});
  EXPECT_EQ(run.code, 0) << run.out;
  EXPECT_EQ(run.out, "[\"\xC3\xA9t\xC3\xA9 \xE6\x97\xA5\"]\n");
}

TEST_F(Cli, ExtraKeysAreIgnored) {
  const auto run = cli({"invoke", "is_project_cloned", Json{{"path", (dir / "ws").string()}, {"extra", 1}}.dump()});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out, "true\n");
}

TEST_F(Cli, MalformedOrNonObjectArgumentsAreRefused) {
  std::vector<std::string> refused = {"{\"path\":", "[\"/tmp\"]", "\"/tmp\"", "null"};
#ifndef _WIN32
  // A Windows command line is UTF-16: it cannot carry bytes that are not UTF-8.
  refused.push_back("{\"path\":\"\xFF\"}");
#endif
  for (const auto& json : refused) {
    const auto run = cli({"invoke", "scan_workspace", json});
    // The whole run in every message: a failure that happens once in many runs must say what it saw.
    const std::string seen = json + " -> exit " + std::to_string(run.code) + ", stdout [" + run.out + "], stderr [" + run.err + "]";
    EXPECT_EQ(run.code, 2) << seen;
    EXPECT_EQ(run.out, "") << seen;
    EXPECT_FALSE(run.err.empty()) << seen;
  }
}

TEST_F(Cli, ListsRegisteredCommandsAndExplainsUsage) {
  const auto list = cli({"commands"});
  EXPECT_EQ(list.code, 0);
  EXPECT_EQ(list.out.rfind("scan_workspace\nis_project_cloned\ndetect_project_stack\ncheck_git_status\n", 0), 0u);
  EXPECT_EQ(cli({}).code, 2);
  EXPECT_EQ(cli({"frobnicate"}).code, 2);
}

}  // namespace
}  // namespace nodara
