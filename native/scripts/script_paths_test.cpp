// Script paths come from a tasks file inside a cloned repository; none of them
// may reach a file outside the project's scripts folder.
#include <gmock/gmock.h>

#include "scripts/script_commands.h"
#include "testing/command_test_support.h"

namespace nodara::scripts {
namespace {

namespace fs = std::filesystem;
using testing_support::error_of;
using testing_support::read_file;
using testing_support::TempDir;

// Wine shows the host's links to files as plain files and hides dangling ones,
// so what depends on seeing them is left to real Windows.
#define SKIP_UNDER_WINE() \
  if (testing_support::running_under_wine()) GTEST_SKIP() << "Wine hides the host's links to files"

// Each confined script command returns exactly this text. The tests compare whole strings, so any
// change to the wording has to be made here as well.
const std::string kRefused = "Script path must stay inside the project's .nodara/scripts folder";

class Confinement : public ::testing::Test {
 protected:
  // Each test starts with one genuine script, a secret beside the scripts folder, a secret outside
  // the project, and leak.ps1. leak.ps1 is a file link inside the scripts folder that points at
  // the outside secret. If the link cannot be made, the test stops before any check runs.
  void SetUp() override {
    dir.make("project/.nodara/scripts/ok.ps1", "ok");
    dir.make("project/secret.txt", "project secret");
    dir.make("outside/secret.txt", "outside secret");
    ASSERT_TRUE(testing_support::make_link(dir / "outside/secret.txt", dir / "project/.nodara/scripts/leak.ps1", false));
  }
  std::string project() const { return (dir / "project").string(); }
  // Each test gets its own temporary folder tagged "confine", which is removed with its contents
  // when the test ends.
  TempDir dir{"confine"};
};

TEST_F(Confinement, ReadAndDeleteRefuseEveryWayOut) {
  // There is one path for each way out: climbing with "..", leaving from the project root, an
  // absolute path, a file at the project root, the scripts folder itself, the tasks file beside
  // it, and a link whose spelled path looks confined but resolves outside.
  std::vector<std::string> ways_out = {
      "./.nodara/scripts/../../secret.txt", "../outside/secret.txt", (dir / "outside/secret.txt").string(),
      "secret.txt",                         "./.nodara/scripts",     "./.nodara/tasks.json",
      "./.nodara/scripts/leak.ps1"};
  for (const auto& p : ways_out) {
    EXPECT_EQ(error_of(read_script_file(project(), p)), kRefused) << p;
    EXPECT_EQ(error_of(delete_script_file(project(), p)), kRefused) << p;
  }
  // After every refused delete, both secrets still hold their original text, so no delete reached
  // them.
  EXPECT_EQ(read_file(dir / "outside/secret.txt"), "outside secret");
  EXPECT_EQ(read_file(dir / "project/secret.txt"), "project secret");
}

TEST_F(Confinement, ALinkedScriptsFolderCountsAsOutside) {
  const std::string other = (dir / "other").string();
  fs::create_directories(dir / "other/.nodara");
  // Here the whole scripts folder of a second project is a folder link to "outside". Even a path
  // that names the scripts folder therefore leads out of the project, and both reading and
  // creating must be refused.
  ASSERT_TRUE(testing_support::make_link(dir / "outside", dir / "other/.nodara/scripts", true));
  EXPECT_EQ(error_of(read_script_file(other, "./.nodara/scripts/secret.txt")), kRefused);
  EXPECT_EQ(error_of(create_script_file(other, "new.ps1", "x")), kRefused);
  // The refused create must not have written through the folder link.
  EXPECT_FALSE(fs::exists(dir / "outside/new.ps1"));
}

TEST_F(Confinement, CreateTakesOnlyAPlainFileName) {
  // A separator, an absolute path, the dot entries and the empty name all get the file-name error
  // rather than kRefused.
  for (const char* name : {"../escape.ps1", "sub/dir.ps1", "/tmp/abs.ps1", "..", ".", ""}) {
    EXPECT_EQ(error_of(create_script_file(project(), name, "x")), "Script file name must be a plain file name")
        << name;
  }
  // This is where "../escape.ps1" would land if it were joined to the scripts folder.
  EXPECT_FALSE(fs::exists(dir / "project/.nodara/escape.ps1"));
}

TEST_F(Confinement, ADanglingLinkIsNeverWrittenThrough) {
  SKIP_UNDER_WINE();
  // planted.ps1 is a dangling link whose target does not exist yet. The create must report an
  // existing file rather than follow the link and make the target outside the project.
  ASSERT_TRUE(testing_support::make_link(dir / "outside/planted.ps1", dir / "project/.nodara/scripts/planted.ps1", false));
  EXPECT_EQ(error_of(create_script_file(project(), "planted.ps1", "x")), "Script file already exists");
  EXPECT_FALSE(fs::exists(dir / "outside/planted.ps1"));
}

TEST_F(Confinement, ATasksFileLinkedOutOfTheProjectIsNeitherReadNorWritten) {
  SKIP_UNDER_WINE();
  const std::string refused = "Tasks file must stay inside the project's .nodara folder";
  // First, tasks.json links to an existing outside file: reading must not return its text, and
  // writing must not overwrite it.
  ASSERT_TRUE(testing_support::make_link(dir / "outside/secret.txt", dir / "project/.nodara/tasks.json", false));
  EXPECT_EQ(error_of(read_tasks_json(project())), refused);
  EXPECT_EQ(error_of(write_tasks_json(project(), "{}")), refused);
  EXPECT_EQ(read_file(dir / "outside/secret.txt"), "outside secret");
  // Next, a dangling link is put in its place, where a write that followed it would create a new
  // file outside the project.
  fs::remove(dir / "project/.nodara/tasks.json");
  ASSERT_TRUE(testing_support::make_link(dir / "outside/planted.json", dir / "project/.nodara/tasks.json", false));
  EXPECT_EQ(error_of(write_tasks_json(project(), "{}")), refused);
  EXPECT_FALSE(fs::exists(dir / "outside/planted.json"));
}

}  // namespace
}  // namespace nodara::scripts
