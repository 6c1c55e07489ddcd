// Streaming children with posix_spawn: three pipes, one reader thread per
// output stream and a waiter that reports the exit after both streams end.
#include "platform/child_process.h"

#include "core/utf8.h"
#include "platform/os_error.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace nodara::host {
namespace {

void read_lines(int fd, bool is_stderr, const ChildEvents& events) {
  std::string pending;
  // As much as a full pipe holds: a child that writes faster than the page reads is passed on
  // in few, large handfuls of lines.
  std::vector<char> chunk(64 * 1024);
  std::vector<std::string> lines;
  for (;;) {
    ssize_t n = read(fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(chunk.data(), static_cast<size_t>(n));
    size_t start = 0;
    for (size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1) {
      size_t end = nl > start && pending[nl - 1] == '\r' ? nl - 1 : nl;
      lines.push_back(utf8_lossy(std::string_view(pending).substr(start, end - start)));
    }
    pending.erase(0, start);
    if (!lines.empty()) events.on_lines(is_stderr, std::exchange(lines, {}));
  }
  if (!pending.empty()) events.on_lines(is_stderr, {utf8_lossy(pending)});
  close(fd);
}

class PosixChild final : public Child {
 public:
  PosixChild(pid_t pid, int stdin_fd) : pid_(pid), stdin_fd_(stdin_fd) {}
  ~PosixChild() override {
    if (stdin_fd_ >= 0) close(stdin_fd_);
  }

  int pid() const override { return pid_; }

  std::optional<std::string> write_stdin(const std::string& data) override {
    std::lock_guard lock(stdin_mutex_);
    std::string_view rest = data;
    while (!rest.empty()) {
      ssize_t n = write(stdin_fd_, rest.data(), rest.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return platform::os_error_reason(errno);
      rest.remove_prefix(static_cast<size_t>(n));
    }
    return std::nullopt;
  }

  std::optional<std::string> kill() override { return send(SIGKILL); }
  std::optional<std::string> terminate() override { return send(SIGTERM); }

  bool tree_alive() override {
    std::lock_guard lock(state_mutex_);
    return group_alive_locked();
  }

  void wait_and_report(std::thread out, std::thread err, const ChildEvents& events) {
    out.join();
    err.join();
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    int status = 0;
    {
      std::lock_guard lock(state_mutex_);
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      reaped_ = true;
      // A group keeps its id reserved while any member lives, so it stays safe to
      // signal after the child is gone as long as something it started remains.
      group_outlived_ = ::kill(-pid_, 0) == 0;
    }
    if (WIFEXITED(status))
      events.on_exit(WEXITSTATUS(status), std::nullopt);
    else if (WIFSIGNALED(status))
      events.on_exit(std::nullopt, WTERMSIG(status));
    else
      events.on_exit(std::nullopt, std::nullopt);
  }

 private:
  // Whether the group may still be signalled: before the child is reaped its
  // (possibly zombie) pid holds the group id; afterwards only while members remain.
  bool group_alive_locked() {
    if (!reaped_) return true;
    if (!group_outlived_) return false;
    if (::kill(-pid_, 0) != 0 && errno == ESRCH) group_outlived_ = false;
    return group_outlived_;
  }

  std::optional<std::string> send(int signal) {
    std::lock_guard lock(state_mutex_);
    // Once the group is empty its id may be reused; never signal it then.
    if (!group_alive_locked()) return std::nullopt;
    if (::kill(-pid_, signal) != 0 && errno != ESRCH) return platform::os_error_reason(errno);
    return std::nullopt;
  }

  pid_t pid_;
  int stdin_fd_;
  std::mutex stdin_mutex_, state_mutex_;
  bool reaped_ = false;
  bool group_outlived_ = false;
};

struct Pipe {
  int fd[2] = {-1, -1};
  ~Pipe() {
    for (int f : fd)
      if (f >= 0) close(f);
  }
  int take(int end) {
    int f = fd[end];
    fd[end] = -1;
    return f;
  }
};

}  // namespace

std::variant<std::shared_ptr<Child>, std::string> spawn_child(const std::filesystem::path& program,
                                                              const std::vector<std::string>& args,
                                                              const ChildOptions& options, ChildEvents events) {
  Pipe in, out, err;
  if (pipe2(in.fd, O_CLOEXEC) != 0 || pipe2(out.fd, O_CLOEXEC) != 0 || pipe2(err.fd, O_CLOEXEC) != 0)
    return platform::os_error_reason(errno);

  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) {
    std::string_view entry(*e);
    auto eq = entry.find('=');
    if (eq != std::string_view::npos && options.extra_env.count(std::string(entry.substr(0, eq)))) continue;
    env_strings.emplace_back(entry);
  }
  for (const auto& [key, value] : options.extra_env) env_strings.push_back(key + "=" + value);
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::string path = program.string();
  std::vector<std::string> argv_strings{path};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in.fd[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err.fd[1], 2);
  if (options.cwd) posix_spawn_file_actions_addchdir_np(&actions, options.cwd->c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The host ignores SIGPIPE; children get the default back.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // Its own process group, so a stop reaches everything it starts (npm's node, a shell's jobs).
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  pid_t pid = 0;
  int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return platform::os_error_reason(rc);

  auto child = std::make_shared<PosixChild>(pid, in.take(1));
  auto shared_events = std::make_shared<ChildEvents>(std::move(events));
  std::thread out_reader(read_lines, out.take(0), false, std::cref(*shared_events));
  std::thread err_reader(read_lines, err.take(0), true, std::cref(*shared_events));
  // Our copies of the child's pipe ends close when this function returns, so the
  // readers see end-of-file once the child (and anything it started) lets go of them.
  std::thread([child, shared_events, o = std::move(out_reader), e = std::move(err_reader)]() mutable {
    child->wait_and_report(std::move(o), std::move(e), *shared_events);
  }).detach();
  return std::shared_ptr<Child>(child);
}

}  // namespace nodara::host
