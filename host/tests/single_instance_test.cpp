#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <unistd.h>

namespace nodara::host {
namespace {

TEST(SingleInstance, ASecondStartHandsItsCommandLineToTheFirst) {
  auto dir = std::filesystem::temp_directory_path() / ("nodara-si-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
  setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);

  std::mutex mutex;
  std::condition_variable cv;
  std::vector<LaunchInfo> received;
  auto first = claim_single_instance("test.nodara.app", {{"/bin/nodara"}, "/"}, [&](LaunchInfo info) {
    std::lock_guard lock(mutex);
    received.push_back(std::move(info));
    cv.notify_all();
  });
  ASSERT_TRUE(std::holds_alternative<FirstInstance>(first));

  const LaunchInfo second{{"/bin/nodara", "nodara://open?x=1", "caf\xc3\xa9"}, "/home/u"};
  auto result = claim_single_instance("test.nodara.app", second, [](LaunchInfo) { FAIL(); });
  ASSERT_TRUE(std::holds_alternative<HandedOver>(result));
  {
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return !received.empty(); });
    EXPECT_EQ(received[0].argv, second.argv);
    EXPECT_EQ(received[0].cwd, second.cwd);
  }

  // Once the first instance ends, the next start becomes the first again.
  std::get<FirstInstance>(first).channel.reset();
  auto next = claim_single_instance("test.nodara.app", {{"/bin/nodara"}, "/"}, [](LaunchInfo) {});
  EXPECT_TRUE(std::holds_alternative<FirstInstance>(next));
  std::get<FirstInstance>(next).channel.reset();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace nodara::host
