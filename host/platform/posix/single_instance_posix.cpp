// Single instance over a Unix domain socket. A lock file decides who is first
// (no race between two starts); the socket carries one JSON line per launch.
// Both ends check the peer's user id, so another account can neither inject
// launches nor receive them.
#include "platform/single_instance.h"

#include "core/utf8.h"
#include "platform/os_error.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace nodara::host {
namespace {

// This is the upper bound on a buffered request line (1 MiB); a longer line with no newline ends
// the read with nothing.
constexpr size_t kMaxMessage = 1 << 20;

// The lock and socket go in XDG_RUNTIME_DIR only if it is an existing folder owned by this user;
// otherwise /tmp with the uid in the name, so two accounts never share a path.
std::string runtime_dir_prefix(const std::string& identifier) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st{};
  if (runtime && *runtime && stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid())
    return std::string(runtime) + "/" + identifier;
  return "/tmp/" + identifier + "-" + std::to_string(getuid());
}

// SO_PEERCRED gives the peer's credentials from when the connection was made; any failure counts
// as a different user.
bool peer_is_same_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
}

// sun_path must hold the path and its terminating NUL, so a path as long as the array is refused
// rather than truncated.
bool fill_address(const std::string& path, sockaddr_un& addr) {
  addr = {};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
    ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Reads up to the first newline; gives up after `timeout_ms` of silence.
std::optional<std::string> read_line(int fd, int timeout_ms) {
  std::string buffer;
  char chunk[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    int r = poll(&p, 1, timeout_ms);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return std::nullopt;
    ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    buffer.append(chunk, static_cast<size_t>(n));
    // Anything after the first newline is dropped, because each connection carries one line.
    if (auto nl = buffer.find('\n'); nl != std::string::npos) return buffer.substr(0, nl);
    if (buffer.size() > kMaxMessage) return std::nullopt;
  }
}

class SocketChannel final : public InstanceChannel {
 public:
  SocketChannel(int lock_fd, int listen_fd, std::string socket_path, std::function<void(LaunchInfo)> handler)
      : lock_fd_(lock_fd), listen_fd_(listen_fd), socket_path_(std::move(socket_path)) {
    // The wake pipe lets the destructor interrupt the blocking poll; if it cannot be made, serve
    // waits on the listening socket alone.
    if (pipe2(wake_, O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
    thread_ = std::thread([this, h = std::move(handler)] { serve(h); });
  }

  ~SocketChannel() override {
    // One byte on the wake pipe makes serve return, so the thread is joined before its descriptors
    // close.
    if (wake_[1] >= 0) (void)!write(wake_[1], "x", 1);
    if (thread_.joinable()) thread_.join();
    // Closing the lock last means another start can only win it after this socket file is gone.
    unlink(socket_path_.c_str());
    close(listen_fd_);
    for (int fd : wake_)
      if (fd >= 0) close(fd);
    close(lock_fd_);
  }

 private:
  void serve(const std::function<void(LaunchInfo)>& handler) {
    for (;;) {
      pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      int r = poll(fds, wake_[0] >= 0 ? 2 : 1, -1);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0 || (fds[1].revents & POLLIN)) return;
      int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      // Connections are handled one at a time on this thread, so a silent peer holds up the others
      // for up to five seconds.
      handle(fd, handler);
      close(fd);
    }
  }

  static void handle(int fd, const std::function<void(LaunchInfo)>& handler) {
    // A connection from another account is closed without being read.
    if (!peer_is_same_user(fd)) return;
    auto line = read_line(fd, 5000);
    if (!line) return;
    LaunchInfo info;
    try {
      auto message = nlohmann::json::parse(*line);
      for (const auto& arg : message.at("argv")) info.argv.push_back(arg.get<std::string>());
      // argv must be an array of strings, or else the whole message is rejected; a missing cwd
      // becomes empty.
      info.cwd = message.value("cwd", "");
    } catch (const std::exception&) {
      return;  // not a launch message; the sender gets no acknowledgement
    }
    // The acknowledgement goes out before the handler runs, so the second launch can exit without
    // waiting; the handler runs on the serving thread.
    write_all(fd, "ok\n");
    handler(std::move(info));
  }

  int lock_fd_, listen_fd_;
  int wake_[2] = {-1, -1};
  std::string socket_path_;
  std::thread thread_;
};

// This runs in a second instance: it sends its argv and cwd as one JSON line and counts as handed
// over only when the reply line is exactly ok.
std::variant<FirstInstance, HandedOver, InstanceError> hand_over(const std::string& socket_path,
                                                                 const LaunchInfo& self) {
  sockaddr_un addr{};
  if (!fill_address(socket_path, addr)) return InstanceError{"single-instance socket path too long: " + socket_path};
  nlohmann::json message;
  message["argv"] = nlohmann::json::array();
  // utf8_lossy makes every argument valid UTF-8, so dump cannot throw on raw bytes.
  for (const auto& arg : self.argv) message["argv"].push_back(utf8_lossy(arg));
  message["cwd"] = utf8_lossy(self.cwd);
  const std::string line = message.dump() + "\n";
  std::string last_error;
  // The first instance holds the lock from before it binds; give it a moment to start listening.
  for (int attempt = 0; attempt < 100; ++attempt) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return InstanceError{"cannot create a socket: " + platform::os_error_reason(errno)};
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      // A listener under another uid means someone else took the path, so nothing is sent to it.
      if (!peer_is_same_user(fd)) {
        close(fd);
        return InstanceError{"the single-instance socket " + socket_path + " belongs to another user"};
      }
      bool ok = write_all(fd, line) && read_line(fd, 10000) == std::optional<std::string>("ok");
      close(fd);
      if (ok) return HandedOver{};
      return InstanceError{"the running instance did not acknowledge this launch"};
    }
    last_error = platform::os_error_reason(errno);
    close(fd);
    // 100 attempts 50 ms apart wait about five seconds in total.
    usleep(50 * 1000);
  }
  return InstanceError{"cannot reach the running instance at " + socket_path + ": " + last_error};
}

}  // namespace

std::variant<FirstInstance, HandedOver, InstanceError> claim_single_instance(
    const std::string& identifier, const LaunchInfo& self, std::function<void(LaunchInfo)> on_second_launch) {
  const std::string prefix = runtime_dir_prefix(identifier);
  const std::string lock_path = prefix + ".lock";
  const std::string socket_path = prefix + ".sock";

  // O_NOFOLLOW refuses a lock path that is a symbolic link, and the owner check below refuses a
  // file another account created there.
  int lock_fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd < 0) return InstanceError{"cannot open the single-instance lock " + lock_path + ": " +
                                        platform::os_error_reason(errno)};
  struct stat st{};
  if (fstat(lock_fd, &st) != 0 || st.st_uid != getuid()) {
    close(lock_fd);
    return InstanceError{"the single-instance lock " + lock_path + " belongs to another user"};
  }
  // The lock is a non-blocking exclusive flock; the kernel drops it when its holder's descriptor
  // closes or the process dies, so a crash leaves no stale lock.
  if (flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    close(lock_fd);
    if (errno != EWOULDBLOCK) return InstanceError{"cannot lock " + lock_path + ": " + platform::os_error_reason(errno)};
    // EWOULDBLOCK means another instance holds the lock, so this launch is passed on to it.
    return hand_over(socket_path, self);
  }

  // We hold the lock, so any socket file left behind belongs to an ended instance.
  unlink(socket_path.c_str());
  sockaddr_un addr{};
  if (!fill_address(socket_path, addr)) {
    close(lock_fd);
    return InstanceError{"single-instance socket path too long: " + socket_path};
  }
  int listen_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // A umask of 0077 during bind makes the socket file reachable only by this user; the old mask is
  // restored right after.
  const mode_t old_mask = umask(0077);
  const bool bound = listen_fd >= 0 && bind(listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                     listen(listen_fd, 16) == 0;
  const int bind_errno = errno;
  umask(old_mask);
  if (!bound) {
    if (listen_fd >= 0) close(listen_fd);
    close(lock_fd);
    return InstanceError{"cannot listen on " + socket_path + ": " + platform::os_error_reason(bind_errno)};
  }
  return FirstInstance{std::make_unique<SocketChannel>(lock_fd, listen_fd, socket_path, std::move(on_second_launch))};
}

}  // namespace nodara::host
