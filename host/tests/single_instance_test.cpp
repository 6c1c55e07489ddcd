/*
 * Tests claim_single_instance, which lets the first start of an app hold a lock and a Unix socket
 * in XDG_RUNTIME_DIR and lets a later start hand its argv and working directory to that first
 * start. Each test points XDG_RUNTIME_DIR at a fresh folder that only its owner can use, so the
 * lock and socket paths are known and tests do not meet each other. Launches records, under a
 * mutex, what the first instance's handler receives and waits for it with a bound. The tests cover
 * hand-over, becoming first again after the first instance ends, refusing a lock that is a symlink
 * or belongs to another user, and taking over a socket left by a crashed instance.
 */
#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace nodara::host {
namespace {

namespace fs = std::filesystem;

constexpr const char* kIdentifier = "test.nodara.app";

// Each test gets its own private runtime folder, where the lock and the socket live.
class SingleInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name joins the pid and the test name, so separate runs and separate tests never
    // share a folder.
    dir_ = fs::temp_directory_path() /
           ("nodara-si-" + std::to_string(getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Removes anything left by an earlier run with the same pid and test.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // owner_all leaves the folder readable, writable and searchable by its owner alone.
    fs::permissions(dir_, fs::perms::owner_all);
    // Overwrites any inherited value, so claim_single_instance works inside this folder.
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("XDG_RUNTIME_DIR");
    fs::remove_all(dir_);
  }

  // The lock and socket are named after the identifier with .lock and .sock; the tests create or
  // inspect these paths directly.
  fs::path lock_path() const { return dir_ / (std::string(kIdentifier) + ".lock"); }
  fs::path socket_path() const { return dir_ / (std::string(kIdentifier) + ".sock"); }

  // Claims with a fixed launch: argv {"/bin/nodara"} and working directory "/".
  static std::variant<FirstInstance, HandedOver, InstanceError> claim(std::function<void(LaunchInfo)> on_launch) {
    return claim_single_instance(kIdentifier, {{"/bin/nodara"}, "/"}, std::move(on_launch));
  }
  static std::string error_of(const std::variant<FirstInstance, HandedOver, InstanceError>& result) {
    auto* error = std::get_if<InstanceError>(&result);
    // Returns an empty string when the result is not an error, for use in failure messages.
    return error ? error->message : "";
  }

  // Collects the launches handed to a first instance; waits for them with a bound.
  struct Launches {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<LaunchInfo> received;
    std::function<void(LaunchInfo)> handler() {
      return [this](LaunchInfo info) {
        std::lock_guard lock(mutex);
        received.push_back(std::move(info));
        cv.notify_all();
      };
    }
    // Waits up to 30 seconds for at least n launches and returns false on timeout.
    bool wait_for(size_t n) {
      std::unique_lock lock(mutex);
      return cv.wait_for(lock, std::chrono::seconds(30), [&] { return received.size() >= n; });
    }
  };

  fs::path dir_;
};

TEST_F(SingleInstance, ASecondStartHandsItsCommandLineToTheFirst) {
  Launches launches;
  auto first = claim(launches.handler());
  ASSERT_TRUE(std::holds_alternative<FirstInstance>(first)) << error_of(first);

  // The argv carries a URL with a query and non-ASCII UTF-8 bytes, to check they arrive unchanged.
  const LaunchInfo second{{"/bin/nodara", "nodara://open?x=1", "caf\xc3\xa9"}, "/home/u"};
  // This handler must never run: a second start only sends its launch and does not listen.
  auto result = claim_single_instance(kIdentifier, second, [](LaunchInfo) { ADD_FAILURE() << "a second listener"; });
  ASSERT_TRUE(std::holds_alternative<HandedOver>(result)) << error_of(result);
  // HandedOver can come back before the first instance has handled the message, hence the wait.
  ASSERT_TRUE(launches.wait_for(1)) << "the first instance never received the second launch";
  EXPECT_EQ(launches.received[0].argv, second.argv);
  EXPECT_EQ(launches.received[0].cwd, second.cwd);

  // Once the first instance ends, the next start becomes the first again.
  std::get<FirstInstance>(first).channel.reset();
  auto next = claim([](LaunchInfo) {});
  EXPECT_TRUE(std::holds_alternative<FirstInstance>(next)) << error_of(next);
}

TEST_F(SingleInstance, ALockFileThatIsALinkIsRefusedAndItsTargetLeftAlone) {
  const fs::path elsewhere = dir_ / "elsewhere";
  fs::create_directories(elsewhere);
  const struct {
    const char* label;
    bool target_exists;
  } cases[] = {{"link to an existing file", true}, {"dangling link", false}};
  for (const auto& c : cases) {
    const fs::path target = elsewhere / c.label;
    if (c.target_exists) std::ofstream(target) << "not a lock";
    // Removes the link made by the previous case before making this one.
    fs::remove(lock_path());
    fs::create_symlink(target, lock_path());

    auto result = claim([](LaunchInfo) {});
    EXPECT_TRUE(std::holds_alternative<InstanceError>(result)) << c.label << ": the link was followed";
    // rfind(prefix, 0) == 0 checks that the message starts with this prefix; the system's error
    // text follows it.
    EXPECT_EQ(error_of(result).rfind("cannot open the single-instance lock " + lock_path().string() + ": ", 0), 0u)
        << c.label << ": " << error_of(result);
    // A dangling link's target must not be created, and an existing one must not be deleted.
    EXPECT_EQ(fs::exists(target), c.target_exists) << c.label;
    if (c.target_exists) {
      // "not a lock" is 10 bytes, so this size shows the target was neither truncated nor written
      // to.
      EXPECT_EQ(fs::file_size(target), 10u) << c.label;
    }
    // No socket is created when the lock is refused.
    EXPECT_FALSE(fs::exists(socket_path())) << c.label;
  }
}

TEST_F(SingleInstance, ALockFileOwnedByAnotherUserIsRefused) {
  // Only root can give a file to another owner, so other users skip this test.
  if (geteuid() != 0) GTEST_SKIP() << "handing a file to another user needs root";
  std::ofstream(lock_path()).flush();
  ASSERT_EQ(chown(lock_path().c_str(), 65534, 65534), 0) << std::strerror(errno);
  auto result = claim([](LaunchInfo) {});
  EXPECT_EQ(error_of(result), "the single-instance lock " + lock_path().string() + " belongs to another user");
  EXPECT_FALSE(fs::exists(socket_path()));
}

TEST_F(SingleInstance, TheSocketLeftByACrashedInstanceIsTakenOver) {
  // A crashed instance: its socket file stays behind, nobody listens on it, and its lock is free.
  {
    // Binds and listens at socket_path, then closes the socket: the socket file stays, but nothing
    // accepts connections on it.
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socket_path().c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
    ASSERT_EQ(listen(fd, 1), 0);
    close(fd);
    // An existing but unlocked lock file, as a crashed instance leaves behind.
    std::ofstream(lock_path()).flush();
  }
  ASSERT_TRUE(fs::is_socket(socket_path()));

  Launches launches;
  auto first = claim(launches.handler());
  // The claim must succeed despite the existing socket file.
  ASSERT_TRUE(std::holds_alternative<FirstInstance>(first)) << error_of(first);
  // A second start must reach the new first instance, which shows that it now listens at the
  // socket path.
  auto second = claim([](LaunchInfo) { ADD_FAILURE() << "a second listener"; });
  EXPECT_TRUE(std::holds_alternative<HandedOver>(second)) << error_of(second);
  EXPECT_TRUE(launches.wait_for(1)) << "the new first instance never received the launch";
}

}  // namespace
}  // namespace nodara::host
