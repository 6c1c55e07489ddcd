// Linux/POSIX process facility: posix_spawn with pipes read through poll, so
// a child that fills one stream while we wait on the other never deadlocks.
#include "platform/process.h"

#include "core/utf8.h"
#include "platform/os_error.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

// The inherited environment, handed to the child when no extra variables are set.
extern char** environ;

namespace nodara::platform {
namespace {

// Owns one descriptor and closes it on reset or destruction; copying is deleted so no end is
// closed twice.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

bool make_pipe(Fd& read_end, Fd& write_end) {
  int fds[2];
  // O_CLOEXEC keeps our ends out of every child; posix_spawn's dup2 gives the child copies on 1
  // and 2 that lack the flag.
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  read_end.reset(fds[0]);
  write_end.reset(fds[1]);
  return true;
}

bool is_executable_file(const std::string& path) {
  struct stat st {};
  // A directory passes access(X_OK), hence the regular-file test.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::filesystem::path absolute_path(const std::string& path) {
  std::error_code ec;
  auto absolute = std::filesystem::absolute(path, ec);
  // Falls back to the path as given when it cannot be made absolute.
  return ec ? std::filesystem::path(path) : absolute;
}

// Everything the child needs, built before any fork so the child side only
// makes async-signal-safe calls.
struct Launch {
  std::string path;
  std::vector<std::string> argv_storage;
  std::vector<std::string> env_storage;
  // Pointers into argv_storage, filled only after the storage stops growing so they stay valid;
  // ends with a null entry.
  std::vector<char*> argv;
  std::vector<char*> envp;  // empty: inherit environ
  std::string cwd;

  char* const* env() const { return envp.empty() ? environ : envp.data(); }
};

std::variant<Launch, ProcessError> prepare_launch(const std::string& program, const std::vector<std::string>& args,
                                                  const ProcessOptions& options) {
  // The resolved path is what runs; the name as given becomes argv[0].
  const auto resolved = find_program(program);
  if (!resolved) return ProcessError{"program not found"};

  Launch launch;
  launch.path = resolved->string();
  launch.argv_storage.reserve(args.size() + 1);
  launch.argv_storage.push_back(program);
  for (const auto& arg : args) {
    // A C argument vector cannot carry NUL; refusing beats silently truncating.
    if (arg.find('\0') != std::string::npos) return ProcessError{"argument contains a NUL character"};
    launch.argv_storage.push_back(arg);
  }
  for (auto& arg : launch.argv_storage) launch.argv.push_back(arg.data());
  launch.argv.push_back(nullptr);

  // With extras, the environment is copied minus every overridden name and the extras appended:
  // HOME=/h and PATH=/p plus HOME=/nowhere gives PATH=/p then HOME=/nowhere.
  if (!options.extra_env.empty()) {
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
      std::string entry(*e);
      const auto eq = entry.find('=');
      // An entry without '=' is compared by its whole text.
      if (options.extra_env.count(entry.substr(0, eq)) != 0) continue;
      launch.env_storage.push_back(std::move(entry));
    }
    for (const auto& [key, value] : options.extra_env) {
      if (key.empty() || key.find('=') != std::string::npos || key.find('\0') != std::string::npos ||
          value.find('\0') != std::string::npos) {
        return ProcessError{"invalid environment variable name or value"};
      }
      launch.env_storage.push_back(key + "=" + value);
    }
    for (auto& entry : launch.env_storage) launch.envp.push_back(entry.data());
    launch.envp.push_back(nullptr);
  }
  if (options.cwd) {
    launch.cwd = options.cwd->string();
    // A NUL would cut the folder short, so it is refused as EINVAL.
    if (launch.cwd.find('\0') != std::string::npos) return ProcessError{os_error_reason(EINVAL)};
  }
  return launch;
}

// Reads whichever pipe is ready until both report end-of-file or a read error, so a child blocked
// writing one stream never waits on us reading the other.
void drain(std::array<pollfd, 2>& fds, std::string& out, std::string& err) {
  char buffer[65536];
  int open_count = 2;
  while (open_count > 0) {
    const int ready = ::poll(fds.data(), fds.size(), -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      // Any other poll failure stops reading and keeps what was collected.
      return;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? out : err).append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        fds[i].fd = -1;  // ignored by poll from now on
        --open_count;
      }
    }
  }
}

int wait_exit_code(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A signal death and a failed wait both give -1, matching ProcessOutput.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::variant<ProcessOutput, ProcessError> run_process(const std::string& program, const std::vector<std::string>& args,
                                                      const ProcessOptions& options) {
  auto prepared = prepare_launch(program, args, options);
  if (auto* error = std::get_if<ProcessError>(&prepared)) return *error;
  const Launch& launch = std::get<Launch>(prepared);

  Fd out_read, out_write, err_read, err_write;
  if (!make_pipe(out_read, out_write) || !make_pipe(err_read, err_write)) return ProcessError{os_error_reason(errno)};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // stdin reads from /dev/null so the child sees end of input at once.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_write.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, err_write.get(), 2);
  // A failing chdir makes posix_spawn itself fail, reported with its errno.
  if (!launch.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, launch.cwd.c_str());

  // The host may ignore SIGPIPE or block signals; children start with defaults.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  // Both flags are needed or the two settings above are not applied.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, launch.path.c_str(), &actions, &attr, launch.argv.data(), launch.env());
  // The attribute objects are not needed after the spawn, whatever its result.
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return ProcessError{os_error_reason(rc)};

  // Our write ends must close, or drain never sees end-of-file and blocks after the child exits.
  out_write.reset();
  err_write.reset();
  std::array<pollfd, 2> fds{pollfd{out_read.get(), POLLIN, 0}, pollfd{err_read.get(), POLLIN, 0}};
  std::string out, err;
  drain(fds, out, err);
  out_read.reset();
  err_read.reset();

  ProcessOutput result;
  // Waiting only after draining: a child stuck on a full pipe would otherwise never exit.
  result.exit_code = wait_exit_code(pid);
  result.stdout_text = utf8_lossy(out);
  result.stderr_text = utf8_lossy(err);
  return result;
}

// Forks an intermediate that starts a new session and forks again; it exits at once and is reaped
// here, leaving the grandchild to init, and this call returns once the grandchild has exec'd or
// reported why it could not.
std::optional<ProcessError> spawn_detached(const std::string& program, const std::vector<std::string>& args,
                                           const ProcessOptions& options) {
  auto prepared = prepare_launch(program, args, options);
  if (auto* error = std::get_if<ProcessError>(&prepared)) return *error;
  const Launch& launch = std::get<Launch>(prepared);

  // The grandchild reports a failed chdir/exec through this pipe; a successful
  // exec closes it (O_CLOEXEC) and the parent reads end-of-file.
  Fd status_read, status_write;
  if (!make_pipe(status_read, status_write)) return ProcessError{os_error_reason(errno)};

  const pid_t child = ::fork();
  if (child < 0) return ProcessError{os_error_reason(errno)};
  if (child == 0) {
    const int report = status_write.get();
    // Sends errno as a raw int through the status pipe, then exits with 127 through _exit, which
    // skips atexit handlers and stdio flushing inherited from the parent.
    auto fail = [report](int code) {
      [[maybe_unused]] ssize_t ignored = ::write(report, &code, sizeof code);
      ::_exit(127);
    };
    ::setsid();
    // _Fork skips the atfork handlers, which may take locks that threads of
    // the parent held at the first fork and will never release here.
    const pid_t grandchild = ::_Fork();
    if (grandchild < 0) fail(errno);
    if (grandchild > 0) ::_exit(0);  // reaped at once by the parent; the grandchild goes to init

    // A fork inherits the signal mask and ignored signals and exec keeps both, so they are reset
    // for the program.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig : {SIGPIPE, SIGCHLD, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2}) ::sigaction(sig, &dfl, nullptr);

    const int null_fd = ::open("/dev/null", O_RDWR);
    if (null_fd < 0) fail(errno);
    ::dup2(null_fd, 0);
    ::dup2(null_fd, 1);
    ::dup2(null_fd, 2);
    // If open returned 0, 1 or 2, that descriptor is now a standard stream and is kept.
    if (null_fd > 2) ::close(null_fd);
    if (!launch.cwd.empty() && ::chdir(launch.cwd.c_str()) != 0) fail(errno);
    ::execve(launch.path.c_str(), launch.argv.data(), launch.env());
    // Reached only when execve failed.
    fail(errno);
  }

  // Closing our copy leaves only the children's; the read then ends on exec (close-on-exec) or
  // after a failure report.
  status_write.reset();
  // Reaps the intermediate, which exits right after its fork, so no zombie remains.
  wait_exit_code(child);
  int code = 0;
  ssize_t n;
  do {
    n = ::read(status_read.get(), &code, sizeof code);
  } while (n < 0 && errno == EINTR);
  // A full int is a failure code from the grandchild; end-of-file means exec succeeded.
  if (n == static_cast<ssize_t>(sizeof code)) return ProcessError{os_error_reason(code)};
  return std::nullopt;
}

std::optional<std::filesystem::path> find_program(const std::string& name) {
  if (name.empty() || name.find('\0') != std::string::npos) return std::nullopt;
  // A name with a slash is checked as given, relative to the caller's folder.
  if (name.find('/') != std::string::npos) {
    if (is_executable_file(name)) return absolute_path(name);
    return std::nullopt;
  }
  std::string search;
  if (const char* path = std::getenv("PATH")) {
    search = path;
  } else {
    // Used only when PATH is unset.
    search = "/usr/local/bin:/usr/bin:/bin";
  }
  std::size_t start = 0;
  // <= visits the empty element after a trailing ':', so "a:" searches a, then the current folder.
  while (start <= search.size()) {
    std::size_t end = search.find(':', start);
    if (end == std::string::npos) end = search.size();
    // An empty PATH element means the current directory.
    const std::string dir = end == start ? std::string(".") : search.substr(start, end - start);
    // With PATH "bin:/usr/bin", name tool tries bin/tool then /usr/bin/tool, the first made
    // absolute against the caller's folder.
    const std::string candidate = dir + "/" + name;
    // Absolute, so a working directory set for the child cannot change what runs.
    if (is_executable_file(candidate)) return absolute_path(candidate);
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace nodara::platform
