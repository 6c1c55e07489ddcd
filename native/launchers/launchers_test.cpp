// Launches go to stand-in programs on a private PATH that record their
// arguments and working directory, so nothing real opens.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "launchers/launcher_commands.h"
#include "testing/command_test_support.h"

namespace nodara::launchers {
namespace {

namespace fs = std::filesystem;
using testing_support::error_of;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::value_of;

class Launchers : public ::testing::Test {
 protected:
  // Tests that expect a record create root/log themselves before they launch anything.
  void SetUp() override { fs::create_directories(bin); fs::create_directories(project); }

  // A program that writes "cwd|arg1|arg2..." to {log}/{name}.
  fs::path stand_in(const fs::path& where, const std::string& name) {
    fs::create_directories(where.parent_path());
    // The script writes a .tmp file and then moves it into place, so record_of never reads a
    // half-written record; each argument follows the working directory after a '|'.
    std::ofstream(where) << "#!/bin/sh\n"
                            "out=\"" << (root / "log").string() << "/" << name << "\"\n"
                            "{ printf '%s' \"$(pwd)\"; for a in \"$@\"; do printf '|%s' \"$a\"; done; } > \"$out.tmp\"\n"
                            "/bin/mv \"$out.tmp\" \"$out\"\n";
    // owner_all includes execute permission, so the script can be started directly by name or
    // path.
    fs::permissions(where, fs::perms::owner_all);
    return where;
  }
  void on_path(const std::string& name) { stand_in(bin / name, name); }

  // The launched program is not waited for; its record appears shortly after.
  std::string record_of(const std::string& name) {
    const fs::path f = root / "log" / name;
    // Polls every 20 ms, up to 1500 times (about 30 s), because the launch is detached and its
    // record appears later.
    for (int i = 0; i < 1500 && !fs::exists(f); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(fs::exists(f)) << "the launched program left no record " << name << " within 30 s";
    return testing_support::read_file(f);
  }

  TempDir root{"launch"};
  fs::path bin = root / "bin";
  fs::path project = root / "my project";
  ScopedEnv path{"PATH", (root / "bin").string() + ":/usr/bin:/bin"};
};

// The path is checked before the id is looked at, so even "none" and "unknown" get the path error.
TEST_F(Launchers, AMissingPathComesBeforeTheIdeId) {
  for (const char* ide : {"vscode", "none", "unknown"}) {
    EXPECT_EQ(error_of(open_in_ide((root / "missing").string(), ide)), "Path does not exist: " + (root / "missing").string());
  }
}

TEST_F(Launchers, UnknownIdeIds) {
  // Ids match exactly: "VSCode" differs only in case and still fails, and the empty id matches
  // nothing.
  for (const char* ide : {"none", "VSCode", ""}) {
    EXPECT_EQ(error_of(open_in_ide(project.string(), ide)), std::string("Unknown IDE: ") + ide);
  }
}

TEST_F(Launchers, PathLaunchOfAnIdeOnThePath) {
  fs::create_directories(root / "log");
  on_path("code");
  // The id vscode maps to the program name code, and the project path arrives as the last
  // argument.
  EXPECT_EQ(value_of(open_in_ide(project.string(), "vscode")), "code launched successfully");
  EXPECT_THAT(record_of("code"), ::testing::EndsWith("|" + project.string()));
}

TEST_F(Launchers, AnIdeNotOnThePath) {
  // With PATH reduced to the empty bin, neither the plain name zed nor either Antigravity 2 name
  // is found.
  ScopedEnv only_bin("PATH", bin.string());
  EXPECT_EQ(error_of(open_in_ide(project.string(), "zed")),
            "Failed to launch zed. Make sure it is installed and in your PATH.");
  EXPECT_EQ(error_of(open_in_ide(project.string(), "antigravity")),
            "Could not find or launch Antigravity 2. Please verify your installation or PATH.");
}

TEST_F(Launchers, AntigravityPrefersThePathThenItsInstallFolders) {
  fs::create_directories(root / "log");
  // The test places its install candidate under XDG_DATA_HOME inside root; with no PATH name
  // present, the search falls through to it.
  ScopedEnv data_home("XDG_DATA_HOME", (root / "data").string());
  const fs::path candidate = stand_in(root / "data" / "Antigravity IDE" / "bin" / "antigravity-ide", "candidate");
  EXPECT_EQ(value_of(open_in_ide(project.string(), "antigravity_ide")),
            "Antigravity IDE launched via " + candidate.string());
  EXPECT_THAT(record_of("candidate"), ::testing::EndsWith("|" + project.string()));

  // Once agy is on PATH it wins over the install candidate, because PATH names are tried first.
  on_path("agy");
  EXPECT_EQ(value_of(open_in_ide(project.string(), "antigravity-ide")), "Antigravity IDE launched via agy");
  on_path("antigravity");
  // antigravity2 and antigravity select the same family; antigravity2 is not on PATH, so the
  // second name, antigravity, answers.
  EXPECT_EQ(value_of(open_in_ide(project.string(), "antigravity2")), "Antigravity 2 launched via antigravity");
  EXPECT_EQ(value_of(open_in_ide(project.string(), "antigravity")), "Antigravity 2 launched via antigravity");
}

TEST_F(Launchers, TerminalOpensInTheFolder) {
  fs::create_directories(root / "log");
  on_path("x-terminal-emulator");
  EXPECT_EQ(value_of(open_in_terminal(project.string())), "Terminal launched successfully");
  // The record is only the working directory: the terminal starts in the project folder with no
  // arguments.
  EXPECT_EQ(record_of("x-terminal-emulator"), project.string());
  EXPECT_EQ(error_of(open_in_terminal((root / "gone").string())), "Path does not exist: " + (root / "gone").string());
}

TEST_F(Launchers, TerminalFallsBackToTheTerminalVariable) {
  fs::create_directories(root / "log");
  ScopedEnv only_bin("PATH", bin.string());
  EXPECT_EQ(error_of(open_in_terminal(project.string())), "Failed to launch terminal: program not found");
  ScopedEnv terminal("TERMINAL", stand_in(root / "term", "term").string());
  EXPECT_EQ(value_of(open_in_terminal(project.string())), "Terminal launched successfully");
  EXPECT_EQ(record_of("term"), project.string());
}

TEST_F(Launchers, BrowserTargetIsTrimmedAndUnquoted) {
  fs::create_directories(root / "log");
  on_path("xdg-open");
  // Outer blanks and both layers of quotes are stripped, while the inner space stays and reaches
  // xdg-open inside a single argument.
  EXPECT_EQ(value_of(open_in_browser("  \"'https://example.test/a b'\"\n")),
            "Opened 'https://example.test/a b' in default browser.");
  EXPECT_THAT(record_of("xdg-open"), ::testing::EndsWith("|https://example.test/a b"));
}

TEST_F(Launchers, BrowserLocalTargetsMustExist) {
  fs::create_directories(root / "log");
  on_path("xdg-open");
  EXPECT_EQ(value_of(open_in_browser(" '" + project.string() + "' ")),
            "Opened '" + project.string() + "' in default browser.");
  for (const char* odd : {"HTTPS://example.test", "ftp://example.test"}) {
    EXPECT_EQ(error_of(open_in_browser(odd)), std::string("Path does not exist: ") + odd);
  }
  // With PATH set to a missing folder, xdg-open cannot be found, and the failure reason follows
  // the target in the message.
  ScopedEnv only_bin("PATH", (root / "nothing").string());
  EXPECT_EQ(error_of(open_in_browser("https://example.test")),
            "Failed to open 'https://example.test': program not found");
}

}  // namespace
}  // namespace nodara::launchers
