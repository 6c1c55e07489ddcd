/*
 * Tests the script commands, each against a fresh temporary project folder. The cases cover
 * listing filters and order, creating without overwriting, reading and deleting by relative path,
 * confinement to .nodara/scripts, UTF-8 checking, the tasks file round trip and the bare OS
 * reasons of file-system errors. Error strings are compared whole, so their wording is part of
 * what is tested.
 */
#include <gmock/gmock.h>

#include "scripts/script_commands.h"
#include "testing/command_test_support.h"

namespace nodara::scripts {
namespace {

namespace fs = std::filesystem;
using testing_support::error_of;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::value_of;

class Scripts : public ::testing::Test {
 protected:
  // The project path as the commands take it, the test's own temporary folder.
  std::string project() const { return dir.str(); }
  TempDir dir{"scripts"};
};

// A missing scripts folder lists as empty. Then notes.txt, the uppercase extension, the folder
// named x.ps1 and the link are all left out, and "A.ps1" sorts before "b.ps1".
TEST_F(Scripts, ListingTakesOnlyPs1FilesSortedByBytes) {
  EXPECT_EQ(value_of(list_script_files(project())), Json::array());
  for (const char* f : {"b.ps1", "A.ps1", "notes.txt", "old.PS1"}) dir.make(std::string(".nodara/scripts/") + f);
  dir.make(".nodara/scripts/x.ps1/");
  // Wine shows the host's links to files as plain files.
  if (!testing_support::running_under_wine()) {
    ASSERT_TRUE(testing_support::make_link(dir / ".nodara/scripts/b.ps1", dir / ".nodara/scripts/link.ps1", false));
  }
  EXPECT_EQ(value_of(list_script_files(project())), Json::array({"A.ps1", "b.ps1"}));
}

// Only exact lowercase .sh and .ps1 endings count. A created .sh script can be read back and
// deleted like a .ps1 one.
TEST_F(Scripts, ShellScriptsSitBesideThePowerShellOnes) {
  for (const char* f : {"deploy.sh", "build.ps1", "OLD.SH", "notes.shx", "sh"}) dir.make(std::string(".nodara/scripts/") + f);
  EXPECT_EQ(value_of(list_script_files(project())), Json::array({"build.ps1", "deploy.sh"}));
  EXPECT_EQ(value_of(create_script_file(project(), "release.sh", "#!/bin/sh\necho \"${TARGET}\"\n")), nullptr);
  EXPECT_EQ(value_of(read_script_file(project(), "./.nodara/scripts/release.sh")), "#!/bin/sh\necho \"${TARGET}\"\n");
  EXPECT_EQ(value_of(delete_script_file(project(), "./.nodara/scripts/release.sh")), nullptr);
  EXPECT_FALSE(fs::exists(dir / ".nodara/scripts/release.sh"));
  // The same confinement as for .ps1 files.
  dir.make("outside.sh", "echo hi");
  // outside.sh exists at the project root, yet it is refused because it is not under
  // .nodara/scripts.
  EXPECT_EQ(error_of(read_script_file(project(), "./outside.sh")), "Script path must stay inside the project's .nodara/scripts folder");
}

// CRLF line ends are kept as written. A second create with the same name fails and leaves the
// first content unchanged.
TEST_F(Scripts, CreateMakesTheFoldersAndNeverOverwrites) {
  EXPECT_EQ(value_of(create_script_file(project(), "build.ps1", "Write-Host 1\r\n")), nullptr);
  EXPECT_EQ(read_file(dir / ".nodara/scripts/build.ps1"), "Write-Host 1\r\n");
  EXPECT_EQ(error_of(create_script_file(project(), "build.ps1", "other")), "Script file already exists");
  EXPECT_EQ(read_file(dir / ".nodara/scripts/build.ps1"), "Write-Host 1\r\n");
}

// The "./" form and the bare relative form name the same file, and non-ASCII text reads back
// unchanged.
TEST_F(Scripts, ReadAndDeleteByTheRelativeForm) {
  dir.make(".nodara/scripts/x.ps1", "échec ✓");
  for (const char* form : {"./.nodara/scripts/x.ps1", ".nodara/scripts/x.ps1"}) {
    EXPECT_EQ(value_of(read_script_file(project(), form)), "échec ✓");
  }
  EXPECT_EQ(error_of(read_script_file(project(), "./.nodara/scripts/missing.ps1")), "Script file not found");
  // Read-only for the owner, yet the delete below must still remove it. Deleting it again also
  // succeeds.
  fs::permissions(dir / ".nodara/scripts/x.ps1", fs::perms::owner_read);
  EXPECT_EQ(value_of(delete_script_file(project(), "./.nodara/scripts/x.ps1")), nullptr);
  EXPECT_FALSE(fs::exists(dir / ".nodara/scripts/x.ps1"));
  EXPECT_EQ(value_of(delete_script_file(project(), "./.nodara/scripts/x.ps1")), nullptr);
}

// The Latin-1 text in both files is not valid UTF-8, and every reader returns the same bare reason
// for it.
TEST_F(Scripts, TextThatIsNotUtf8IsAnError) {
  dir.make(".nodara/scripts/latin1.ps1", "caf\xe9");
  dir.make(".nodara/tasks.json", "{\"name\": \"caf\xe9\"}");
  const std::string expected = "stream did not contain valid UTF-8";
  EXPECT_EQ(error_of(read_script_file(project(), "./.nodara/scripts/latin1.ps1")), expected);
  EXPECT_EQ(error_of(read_tasks_json(project())), expected);
  EXPECT_EQ(error_of(read_absolute_file((dir / ".nodara/tasks.json").string())), expected);
}

// On POSIX the whole message is fixed. On Windows only the "(os error 2)" ending is checked.
TEST_F(Scripts, ReadAbsoluteFileGivesTheReasonOfAMissingFile) {
#ifdef _WIN32
  EXPECT_THAT(error_of(read_absolute_file((dir / "nope.txt").string())), ::testing::EndsWith(" (os error 2)"));
#else
  EXPECT_EQ(error_of(read_absolute_file((dir / "nope.txt").string())), "No such file or directory (os error 2)");
#endif
  dir.make("any/where.ps1", "ok");
  EXPECT_EQ(value_of(read_absolute_file((dir / "any/where.ps1").string())), "ok");
}

// Before any write, the read reports a missing file. Each write replaces the file, and the bytes
// read back match exactly, even text that is not JSON and carries CRLF and trailing non-ASCII
// bytes.
TEST_F(Scripts, TasksFileRoundTripsVerbatim) {
  EXPECT_EQ(error_of(read_tasks_json(project())), "No tasks.json found");
  for (const std::string& content : {std::string("{\n  \"version\": \"1.0\",\n  \"tasks\": []\n}"),
                                    std::string("not json at all\r\n\xef\xbb\xbf")}) {
    EXPECT_EQ(value_of(write_tasks_json(project(), content)), nullptr);
    EXPECT_EQ(read_file(dir / ".nodara/tasks.json"), content);
    EXPECT_EQ(value_of(read_tasks_json(project())), content);
  }
}

// A file named .nodara stands where the data folder must go, so making folders fails. The error is
// the bare OS reason with no path.
TEST_F(Scripts, FileSystemRefusalsAreTheBareReason) {
  dir.make(".nodara", "a file where the data folder should be");
#ifdef _WIN32
  // A file in the way of a folder: the path is not found (os error 3).
  EXPECT_THAT(error_of(write_tasks_json(project(), "{}")), ::testing::EndsWith(" (os error 3)"));
  EXPECT_THAT(error_of(create_script_file(project(), "a.ps1", "")), ::testing::MatchesRegex(".+ \\(os error \\d+\\)"));
#else
  EXPECT_EQ(error_of(write_tasks_json(project(), "{}")), "Not a directory (os error 20)");
  EXPECT_EQ(error_of(create_script_file(project(), "a.ps1", "")), "Not a directory (os error 20)");
#endif
}

}  // namespace
}  // namespace nodara::scripts
