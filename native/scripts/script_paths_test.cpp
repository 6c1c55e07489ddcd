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

// std::filesystem of MinGW does not resolve links on Windows, so the confinement
// checks cannot see through them there yet.
#ifdef _WIN32
#define SKIP_WITHOUT_LINK_RESOLUTION() GTEST_SKIP() << "links are not resolved by the confinement check on Windows yet"
#else
#define SKIP_WITHOUT_LINK_RESOLUTION() (void)0
#endif

const std::string kRefused = "Script path must stay inside the project's .nodara/scripts folder";

class Confinement : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.make("project/.nodara/scripts/ok.ps1", "ok");
    dir.make("project/secret.txt", "project secret");
    dir.make("outside/secret.txt", "outside secret");
#ifndef _WIN32
    fs::create_symlink(dir / "outside/secret.txt", dir / "project/.nodara/scripts/leak.ps1");
#endif
  }
  std::string project() const { return (dir / "project").string(); }
  TempDir dir{"confine"};
};

TEST_F(Confinement, ReadAndDeleteRefuseEveryWayOut) {
  std::vector<std::string> ways_out = {
      "./.nodara/scripts/../../secret.txt", "../outside/secret.txt", (dir / "outside/secret.txt").string(),
      "secret.txt",                         "./.nodara/scripts",     "./.nodara/tasks.json"};
#ifndef _WIN32
  ways_out.push_back("./.nodara/scripts/leak.ps1");
#endif
  for (const auto& p : ways_out) {
    EXPECT_EQ(error_of(read_script_file(project(), p)), kRefused) << p;
    EXPECT_EQ(error_of(delete_script_file(project(), p)), kRefused) << p;
  }
  EXPECT_EQ(read_file(dir / "outside/secret.txt"), "outside secret");
  EXPECT_EQ(read_file(dir / "project/secret.txt"), "project secret");
}

TEST_F(Confinement, ALinkedScriptsFolderCountsAsOutside) {
  SKIP_WITHOUT_LINK_RESOLUTION();
  fs::remove_all(dir / "project/.nodara");
  fs::create_directories(dir / "project/.nodara");
  fs::create_directory_symlink(dir / "outside", dir / "project/.nodara/scripts");
  EXPECT_EQ(error_of(read_script_file(project(), "./.nodara/scripts/secret.txt")), kRefused);
  EXPECT_EQ(error_of(create_script_file(project(), "new.ps1", "x")), kRefused);
  EXPECT_FALSE(fs::exists(dir / "outside/new.ps1"));
}

TEST_F(Confinement, CreateTakesOnlyAPlainFileName) {
  for (const char* name : {"../escape.ps1", "sub/dir.ps1", "/tmp/abs.ps1", "..", ".", ""}) {
    EXPECT_EQ(error_of(create_script_file(project(), name, "x")), "Script file name must be a plain file name")
        << name;
  }
  EXPECT_FALSE(fs::exists(dir / "project/.nodara/escape.ps1"));
}

TEST_F(Confinement, ADanglingLinkIsNeverWrittenThrough) {
  SKIP_WITHOUT_LINK_RESOLUTION();
  fs::create_symlink(dir / "outside/planted.ps1", dir / "project/.nodara/scripts/planted.ps1");
  EXPECT_EQ(error_of(create_script_file(project(), "planted.ps1", "x")), "Script file already exists");
  EXPECT_FALSE(fs::exists(dir / "outside/planted.ps1"));
}

TEST_F(Confinement, ATasksFileLinkedOutOfTheProjectIsNeitherReadNorWritten) {
  SKIP_WITHOUT_LINK_RESOLUTION();
  const std::string refused = "Tasks file must stay inside the project's .nodara folder";
  fs::create_symlink(dir / "outside/secret.txt", dir / "project/.nodara/tasks.json");
  EXPECT_EQ(error_of(read_tasks_json(project())), refused);
  EXPECT_EQ(error_of(write_tasks_json(project(), "{}")), refused);
  EXPECT_EQ(read_file(dir / "outside/secret.txt"), "outside secret");
  fs::remove(dir / "project/.nodara/tasks.json");
  fs::create_symlink(dir / "outside/planted.json", dir / "project/.nodara/tasks.json");
  EXPECT_EQ(error_of(write_tasks_json(project(), "{}")), refused);
  EXPECT_FALSE(fs::exists(dir / "outside/planted.json"));
}

}  // namespace
}  // namespace nodara::scripts
