/*
 * Tests StorePlugin, which keeps named JSON key-value stores as files in one data folder and
 * serves its operations through run. Each test gets a folder named after the pid and the test;
 * SetUp removes it and does not create it, so the first test also shows the plugin creating it.
 * The tests check that changes reach disk before run returns and survive a new instance, that
 * store names are limited to plain file names, that a corrupt file is reported and left intact,
 * and that a failed save leaves the in-memory store as it was before the change.
 */
#include "plugins/store_plugin.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace nodara::host {
namespace {

namespace fs = std::filesystem;

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid and the test name keep runs and tests in separate folders.
    dir_ = fs::temp_directory_path() / ("nodara-store-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Reads the whole file as text; a missing file gives an empty string.
  std::string file_text(const std::string& name) {
    std::ifstream in(dir_ / name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_;
};

TEST_F(StoreTest, ChangesAreOnDiskBeforeTheyAreAnsweredAndSurviveANewInstance) {
  {
    StorePlugin store(dir_);
    // Loading a store whose file does not exist yet answers true.
    EXPECT_EQ(store.run("load", {{"store", "nodara_session_1.bin"}}), true);
    store.run("set", {{"store", "nodara_session_1.bin"}, {"key", "token"}, {"value", {{"a", 1}}}});
    store.run("set", {{"store", "nodara_session_1.bin"}, {"key", "b"}, {"value", "x"}});
    // The file is parsed right after set returns, with no flush or close in between, so set must
    // already have written it.
    EXPECT_EQ(Json::parse(file_text("nodara_session_1.bin")), Json({{"token", {{"a", 1}}}, {"b", "x"}}));
    // delete answers true when the key existed and false on the repeated call.
    EXPECT_EQ(store.run("delete", {{"store", "nodara_session_1.bin"}, {"key", "b"}}), true);
    EXPECT_EQ(store.run("delete", {{"store", "nodara_session_1.bin"}, {"key", "b"}}), false);
  }
  StorePlugin again(dir_);
  // A fresh instance, so these values can only come from the file.
  EXPECT_EQ(again.run("get", {{"store", "nodara_session_1.bin"}, {"key", "token"}}), Json({{"a", 1}}));
  // A missing key reads as null.
  EXPECT_EQ(again.run("get", {{"store", "nodara_session_1.bin"}, {"key", "b"}}), nullptr);
  EXPECT_EQ(again.run("has", {{"store", "nodara_session_1.bin"}, {"key", "token"}}), true);
  EXPECT_EQ(again.run("keys", {{"store", "nodara_session_1.bin"}}), Json::array({"token"}));
  // entries lists [key, value] pairs.
  EXPECT_EQ(again.run("entries", {{"store", "nodara_session_1.bin"}}), Json::array({Json::array({"token", {{"a", 1}}})}));
  EXPECT_EQ(again.run("length", {{"store", "nodara_session_1.bin"}}), 1);
  again.run("clear", {{"store", "nodara_session_1.bin"}});
  // clear rewrites the file as an empty object instead of removing it.
  EXPECT_EQ(Json::parse(file_text("nodara_session_1.bin")), Json::object());
  // No temporary files are left beside the store.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(StoreTest, StoreNamesArePlainFileNames) {
  StorePlugin store(dir_);
  // Each name is empty, a dot name, contains a path separator or is absolute, and each must be
  // refused with ArgumentError.
  for (const char* name : {"", ".", "..", "../escape", "a/b", "a\\b", "/etc/passwd"}) {
    EXPECT_THROW(store.run("set", {{"store", name}, {"key", "k"}, {"value", 1}}), ArgumentError) << name;
  }
  // "../escape" created nothing in the parent folder.
  EXPECT_FALSE(fs::exists(dir_.parent_path() / "escape"));
  // A non-string store name and a missing key are both argument errors.
  EXPECT_THROW(store.run("get", {{"store", 5}, {"key", "k"}}), ArgumentError);
  EXPECT_THROW(store.run("get", {{"store", "a"}}), ArgumentError);
}

TEST_F(StoreTest, AnUnreadableStoreFileIsReportedAndKept) {
  fs::create_directories(dir_);
  // Truncated JSON that cannot be parsed.
  std::ofstream(dir_ / "broken.json") << "{\"half\": ";
  StorePlugin store(dir_);
  // set must fail instead of replacing the unreadable file with a new store.
  EXPECT_THROW(store.run("set", {{"store", "broken.json"}, {"key", "k"}, {"value", 1}}), StoreError);
  // The corrupt file stays byte for byte as it was.
  EXPECT_EQ(file_text("broken.json"), "{\"half\": ");
}

TEST_F(StoreTest, AChangeThatCannotBeSavedIsUndoneInMemory) {
  StorePlugin store(dir_);
  const Json where = {{"store", "kept.bin"}};
  // Merges the store name into each argument object.
  auto with = [&](Json extra) {
    extra.update(where);
    return extra;
  };
  store.run("set", with({{"key", "a"}, {"value", 1}}));
  // A file where the data folder should be: no save can succeed, even as root.
  fs::remove_all(dir_);
  // A file now sits at the data folder's path, so neither the folder nor any file in it can be
  // created.
  std::ofstream(dir_) << "not a folder";
  EXPECT_THROW(store.run("set", with({{"key", "a"}, {"value", 2}})), StoreError);
  EXPECT_THROW(store.run("set", with({{"key", "b"}, {"value", 3}})), StoreError);
  EXPECT_THROW(store.run("delete", with({{"key", "a"}})), StoreError);
  EXPECT_THROW(store.run("clear", where), StoreError);
  // After four failed changes, only the first set, a = 1, remains in memory.
  EXPECT_EQ(store.run("entries", where), Json::array({Json::array({"a", 1})}));
}

}  // namespace
}  // namespace nodara::host
