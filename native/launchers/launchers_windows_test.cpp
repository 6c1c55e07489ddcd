// Windows launches go through "cmd": a stand-in cmd.exe first on a private PATH
// records every start (and answers "/c where NAME" from its own folder), so
// the exact argument lists, the IDE table and the candidate order are checked
// without opening anything.
#include <gmock/gmock.h>

#include "launchers/launcher_commands.h"
#include "testing/fake_program_test_support.h"

namespace nodara::launchers {
namespace {

namespace fs = std::filesystem;
using testing_support::error_of;
using testing_support::ScopedEnv;
using testing_support::value_of;

// The base class is built with "launch" and "cmd.exe" and supplies root, bin, project and
// logged_starts; these tests drive the launchers and read back the records.
class Launchers : public testing_support::FakeProgramTest {
 protected:
  Launchers() : FakeProgramTest("launch", "cmd.exe") {}

  // A program "cmd /c where" finds.
  void on_path(const std::string& name) { write_file(bin / (name + ".cmd"), "@echo off\r\n"); }

  static void write_file(const fs::path& file, const std::string& content) {
    fs::create_directories(file.parent_path());
    // Binary mode keeps the \r\n line ends exactly as written.
    std::ofstream(file, std::ios::binary) << content;
  }

  // An installed program file: the stand-in under the candidate's name.
  fs::path installed(const fs::path& file) {
    fs::create_directories(file.parent_path());
    fs::copy_file(NODARA_FAKE_PROGRAM, file);
    return file;
  }

  // The launched programs are not waited for; wait for their records.
  std::vector<Json> starts(size_t expected) const {
    std::vector<Json> out;
    // Up to 500 polls 20 ms apart (about 10 s); whatever has been logged is returned even when it
    // falls short, so the callers' size checks report any shortfall.
    for (int i = 0; i < 500; ++i) {
      out = logged_starts();
      if (out.size() >= expected) break;
      Sleep(20);
    }
    return out;
  }
  // A record without its working folder (launches inherit ours).
  static Json args_of(Json record) {
    // Element 1 of a record is the working folder; removing it leaves the program name followed by
    // its arguments.
    record.erase(1);
    return record;
  }

  // These three variables point into root, so install candidates are only looked for inside the
  // test's folder, and none exist until a test creates one.
  ScopedEnv local{"LOCALAPPDATA", (root / "local").string()};
  ScopedEnv program_files{"ProgramFiles", (root / "pf").string()};
  ScopedEnv program_files_x86{"ProgramFiles(x86)", (root / "pf86").string()};
};

TEST_F(Launchers, PathLaunchAsksWhereThenStartsThroughCmd) {
  on_path("code");
  EXPECT_EQ(value_of(open_in_ide(project.string(), "vscode")), "code launched successfully");
  const auto s = starts(2);
  ASSERT_EQ(s.size(), 2u);
  // The launcher first asks "cmd /c where" whether the name resolves, then starts it through cmd
  // /c with the project as the only argument.
  EXPECT_EQ(args_of(s[0]), Json({"cmd", "/c", "where", "code"}));
  EXPECT_EQ(args_of(s[1]), Json({"cmd", "/c", "code", project.string()}));
}

TEST_F(Launchers, TheIdeTableMapsIdsToProgramNames) {
  for (const auto& [ide, name] : std::vector<std::pair<std::string, std::string>>{
           {"vscode", "code"}, {"cursor", "cursor"}, {"webstorm", "webstorm"}, {"idea", "idea"}, {"zed", "zed"}}) {
    EXPECT_EQ(error_of(open_in_ide(project.string(), ide)),
              "Failed to launch " + name + ". Make sure it is installed and in your PATH.");
  }
  for (const char* ide : {"none", "VSCode", ""}) {
    EXPECT_EQ(error_of(open_in_ide(project.string(), ide)), std::string("Unknown IDE: ") + ide);
  }
  EXPECT_EQ(error_of(open_in_ide((root / "missing").string(), "vscode")),
            "Path does not exist: " + (root / "missing").string());
}

TEST_F(Launchers, AntigravityTriesItsNamesThenTheInstallFoldersInOrder) {
  EXPECT_EQ(error_of(open_in_ide(project.string(), "antigravity")),
            "Could not find or launch Antigravity 2. Please verify your installation or PATH.");
  auto s = starts(2);
  ASSERT_EQ(s.size(), 2u);
  // Both PATH names are looked up in this order before any install folder is tried.
  EXPECT_EQ(args_of(s[0]), Json({"cmd", "/c", "where", "antigravity2"}));
  EXPECT_EQ(args_of(s[1]), Json({"cmd", "/c", "where", "antigravity"}));

  // The last candidate of five, then an earlier one that wins over it.
  const fs::path last = installed(root / "pf86" / "Antigravity" / "Antigravity.exe");
  EXPECT_EQ(value_of(open_in_ide(project.string(), "antigravity2")), "Antigravity 2 launched via " + last.string());
  // The LocalAppData candidate comes before both ProgramFiles ones, so it wins even though a
  // ProgramFiles candidate now exists too.
  const fs::path second = installed(root / "local" / "Programs" / "Antigravity 2" / "Antigravity.exe");
  installed(root / "pf" / "Antigravity" / "Antigravity.exe");
  EXPECT_EQ(value_of(open_in_ide(project.string(), "antigravity")), "Antigravity 2 launched via " + second.string());
  // Eight records: the two where lookups of the failing call, plus two lookups and one launch for
  // each of the two successful calls.
  s = starts(8);
  ASSERT_EQ(s.size(), 8u);
  int launched = 0;
  for (const auto& record : s) {
    if (record[0] != "Antigravity") continue;
    ++launched;
    // Install candidates are started directly, not through cmd, with the project as their only
    // argument.
    EXPECT_EQ(args_of(record), Json({"Antigravity", project.string()}));
  }
  EXPECT_EQ(launched, 2);

  // The PATH comes first.
  on_path("antigravity");
  // antigravity2 is still missing, so the second PATH name answers before any installed candidate.
  EXPECT_EQ(value_of(open_in_ide(project.string(), "antigravity2")), "Antigravity 2 launched via antigravity");
}

TEST_F(Launchers, AntigravityIdeRunsACmdCandidateThroughTheInterpreter) {
  // The real command interpreter (%ComSpec%) runs the script, which writes down its argument.
  const fs::path script = root / "local" / "Programs" / "Antigravity IDE" / "bin" / "antigravity-ide.cmd";
  const fs::path received = root / "received.txt";
  // %~1 echoes the first argument without its surrounding quotes; writing to .tmp and then moving
  // the file keeps the wait below from reading a partial file.
  write_file(script, "@echo off\r\n>\"" + received.string() + ".tmp\" echo %~1\r\nmove /y \"" + received.string() +
                         ".tmp\" \"" + received.string() + "\" >nul\r\n");
  // This ProgramFiles candidate exists too, but it comes after the LocalAppData script, which is
  // the one chosen.
  installed(root / "pf" / "Antigravity IDE" / "Antigravity IDE.exe");
  EXPECT_EQ(value_of(open_in_ide(project.string(), "antigravity_ide")), "Antigravity IDE launched via " + script.string());
  const auto s = starts(2);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(args_of(s[0]), Json({"cmd", "/c", "where", "antigravity-ide"}));
  EXPECT_EQ(args_of(s[1]), Json({"cmd", "/c", "where", "agy"}));
  for (int i = 0; i < 500 && !fs::exists(received); ++i) Sleep(20);
  // echo ends its line with \r\n.
  EXPECT_EQ(testing_support::read_file(received), project.string() + "\r\n");

  on_path("agy");
  // agy is an id of its own for the IDE family, and the PATH name agy answers before the script.
  EXPECT_EQ(value_of(open_in_ide(project.string(), "agy")), "Antigravity IDE launched via agy");
}

TEST_F(Launchers, TerminalAndBrowserArgumentLists) {
  EXPECT_EQ(value_of(open_in_terminal(project.string())), "Terminal launched successfully");
  EXPECT_EQ(value_of(open_in_browser("  \"'https://example.test/a b'\"\n")),
            "Opened 'https://example.test/a b' in default browser.");
  EXPECT_EQ(value_of(open_in_browser(" '" + project.string() + "' ")),
            "Opened '" + project.string() + "' in default browser.");
  // Three detached starts: their records may come in any order.
  std::vector<Json> started;
  for (const auto& record : starts(3)) started.push_back(args_of(record));
  // The empty string after start is the window title, so a quoted target is not mistaken for the
  // title; /D gives the new terminal its starting folder.
  EXPECT_THAT(started, ::testing::UnorderedElementsAre(
                           Json({"cmd", "/c", "start", "", "/D", project.string(), "cmd"}),
                           Json({"cmd", "/c", "start", "", "https://example.test/a b"}),
                           Json({"cmd", "/c", "start", "", project.string()})));

  for (const char* odd : {"HTTPS://example.test", "ftp://example.test"}) {
    EXPECT_EQ(error_of(open_in_browser(odd)), std::string("Path does not exist: ") + odd);
  }
  EXPECT_EQ(error_of(open_in_terminal((root / "gone").string())), "Path does not exist: " + (root / "gone").string());
  // With PATH set to a missing folder, cmd itself cannot be found, so both launchers report
  // "program not found".
  ScopedEnv no_cmd("PATH", (root / "nothing").string());
  EXPECT_EQ(error_of(open_in_terminal(project.string())), "Failed to launch terminal: program not found");
  EXPECT_EQ(error_of(open_in_browser("https://example.test")),
            "Failed to open 'https://example.test': program not found");
}

}  // namespace
}  // namespace nodara::launchers
