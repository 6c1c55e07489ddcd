#pragma once
// Starts build/bin/nodara-service on a free loopback port with its own database
// and mail outbox, and stops it with SIGTERM.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <libpq-fe.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace testing_support {

inline std::string serviceBinary() {
  if (const char* p = std::getenv("NODARA_SERVICE_BIN")) return p;
  return NODARA_SERVICE_BIN_DEFAULT;
}

// "sqlite" or the URL of a PostgreSQL server's maintenance database.
inline std::string databaseUnderTest() {
  const char* p = std::getenv("NODARA_TEST_DATABASE");
  return p && *p ? p : "sqlite";
}

// Creates an empty database next to the one `baseUrl` names and answers its URL.
inline std::string freshPostgres(const std::string& baseUrl) {
  static int n = 0;
  std::string name = "nodara_test_" + std::to_string(getpid()) + "_" + std::to_string(++n);
  PGconn* c = PQconnectdb(baseUrl.c_str());
  if (PQstatus(c) != CONNECTION_OK) {
    std::string msg = PQerrorMessage(c);
    PQfinish(c);
    throw std::runtime_error("PostgreSQL: " + msg);
  }
  PGresult* r = PQexec(c, ("CREATE DATABASE " + name).c_str());
  bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
  std::string msg = PQresultErrorMessage(r);
  PQclear(r);
  PQfinish(c);
  if (!ok) throw std::runtime_error("PostgreSQL: " + msg);
  return baseUrl.substr(0, baseUrl.rfind('/') + 1) + name;
}

inline std::filesystem::path freshDir(const std::string& label) {
  auto base = std::filesystem::temp_directory_path() / ("nodara-svc-test-" + std::to_string(getpid()));
  static int n = 0;
  auto dir = base / (label + "-" + std::to_string(++n));
  std::filesystem::create_directories(dir);
  return dir;
}

class ServiceProcess {
public:
  // An empty `database` gives the process a fresh database of the engine under test.
  // Most tests share one client address, so the per-client limits are raised unless
  // `defaultLimits` asks for the service's own.
  explicit ServiceProcess(std::vector<std::string> extraArgs = {}, std::string database = {},
                          bool defaultLimits = false) {
    dir_ = freshDir("svc");
    outbox_ = dir_ / "outbox";
    if (database.empty()) {
      database = databaseUnderTest() == "sqlite" ? "sqlite:" + (dir_ / "nodara.db").string()
                                                  : freshPostgres(databaseUnderTest());
    }
    database_ = database;
    std::vector<std::string> args = {serviceBinary(), "--listen", "127.0.0.1:0", "--database", database,
                                     "--hash-opslimit", "1", "--hash-memlimit", "8192"};
    if (!defaultLimits) args.insert(args.end(), {"--mails-per-client", "100000", "--logins-per-client", "100000"});
    // Mail goes to the outbox unless the test sends it through SMTP.
    if (std::find(extraArgs.begin(), extraArgs.end(), "--smtp") == extraArgs.end()) {
      args.insert(args.end(), {"--mail-outbox", outbox_.string()});
    }
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    log_ = dir_ / "service.log";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    if (posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ) != 0) {
      throw std::runtime_error("cannot start " + args[0]);
    }
    posix_spawn_file_actions_destroy(&fa);
    std::regex re("listening on 127\\.0\\.0\\.1:([0-9]+)");
    for (int i = 0; i < 600 && port_ == 0; ++i) {
      std::ifstream in(log_);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::smatch m;
      if (std::regex_search(text, m, re)) port_ = static_cast<unsigned short>(std::stoi(m[1]));
      int status = 0;
      if (port_ == 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        throw std::runtime_error("the service exited at start:\n" + text);
      }
      if (port_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (port_ == 0) throw std::runtime_error("the service did not start listening");
  }

  ~ServiceProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  unsigned short port() const { return port_; }
  pid_t pid() const { return pid_; }
  // The database URL the process was started with.
  const std::string& database() const { return database_; }
  const std::filesystem::path& outbox() const { return outbox_; }
  std::string log() const {
    std::ifstream in(log_);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  // Sends SIGTERM and answers the exit status (-1 if it had to be killed).
  int terminate() {
    kill(pid_, SIGTERM);
    for (int i = 0; i < 400; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return -1;
  }

  // The code of the newest mail to `to` (from its "Code:" line); "" when none.
  std::string lastCode(const std::string& to) const { return lastMail(to).code; }

  struct MailFile {
    std::string to, subject, code, body;
    int count = 0;  // mails to that address so far
  };
  MailFile lastMail(const std::string& to) const {
    MailFile out;
    if (!std::filesystem::exists(outbox_)) return out;
    std::vector<std::filesystem::path> files;
    for (auto& e : std::filesystem::directory_iterator(outbox_))
      if (e.path().extension() == ".eml") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
      std::ifstream in(f);
      std::string line;
      MailFile m;
      bool body = false;
      while (std::getline(in, line)) {
        if (body) {
          m.body += line + "\n";
        } else if (line.empty()) {
          body = true;
        } else if (line.rfind("To: ", 0) == 0) {
          m.to = line.substr(4);
        } else if (line.rfind("Subject: ", 0) == 0) {
          m.subject = line.substr(9);
        } else if (line.rfind("Code: ", 0) == 0) {
          m.code = line.substr(6);
        }
      }
      if (m.to == to) {
        m.count = out.count + 1;
        out = m;
      }
    }
    return out;
  }

private:
  pid_t pid_ = 0;
  unsigned short port_ = 0;
  std::filesystem::path dir_, outbox_, log_;
  std::string database_;
};

}  // namespace testing_support
