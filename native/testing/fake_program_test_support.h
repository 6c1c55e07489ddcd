#pragma once
// Tests on Windows that check how commands start programs: the stand-in
// (testing/fake_program.cpp) sits first on a private PATH under the name the
// command looks for and logs every start. Test code only.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "testing/command_test_support.h"

namespace nodara::testing_support {

class FakeProgramTest : public ::testing::Test {
 protected:
  // `program` is the file name the stand-in is copied to, e.g. "git.exe".
  FakeProgramTest(const std::string& tag, std::string program) : root(tag), program_(std::move(program)) {}

  void SetUp() override {
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(project);
    std::filesystem::copy_file(NODARA_FAKE_PROGRAM, bin / program_);
  }

  // Every start logged so far: [name, working folder, args...].
  std::vector<Json> logged_starts() const {
    std::vector<Json> out;
    std::istringstream lines(read_file(root / "log"));
    for (std::string line; std::getline(lines, line);) out.push_back(Json::parse(line));
    return out;
  }

  TempDir root;
  std::filesystem::path bin = root / "bin";
  std::filesystem::path project = root / "my project";
  ScopedEnv path{"PATH", bin.string()};
  ScopedEnv log{"NODARA_FAKE_LOG", (root / "log").string()};

 private:
  std::string program_;
};

}  // namespace nodara::testing_support
