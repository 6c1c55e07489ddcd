// nodara-service: the companion service (accounts, sign-in, profile, event streams).
#include <sodium.h>
#include <curl/curl.h>

#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <csignal>
#include <iostream>
#include <thread>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>

#include "app.hpp"
#include "events/pg_listener.hpp"
#include "http/server.hpp"
#include "auth/auth_group.hpp"
#include "group.hpp"
#include "site/static_files.hpp"
#include "storage/migrations.hpp"
#include "util/clock.hpp"

using namespace nodara::svc;
namespace net = boost::asio;

namespace {

std::string describeDatabase(const std::string& url) {
  // Never print a connection string: it may hold a password.
  if (url.rfind("sqlite:", 0) == 0) return url;
  return "PostgreSQL";
}

std::unique_ptr<Mailer> makeMailer(const Settings& s) {
  if (!s.smtpUrl.empty()) return makeSmtpMailer(s.smtpUrl, s.mailFrom, s.smtpPlaintextLoopback);
  return makeOutboxMailer(s.mailOutbox);
}

std::string defaultOutbox() {
  auto db = defaultDatabaseUrl().substr(7);
  return db.substr(0, db.rfind('/')) + "/outbox";
}

// Every few seconds: keep-alive comments on streams; now and then: expired rows.
using Groups = std::vector<std::unique_ptr<Group>>;

void scheduleHousekeeping(net::steady_timer& timer, App& app, Groups& groups, WorkerPool& workers,
                          int keepAliveSeconds, std::int64_t lastPurge) {
  timer.expires_after(std::chrono::seconds(keepAliveSeconds));
  timer.async_wait([&timer, &app, &groups, &workers, keepAliveSeconds, lastPurge](boost::system::error_code ec) {
    if (ec) return;
    app.hub.keepAlive();
    auto now = nowMs();
    auto purged = lastPurge;
    if (now - lastPurge >= app.settings.purgeIntervalSeconds * 1000LL) {
      purged = now;
      workers.post([&groups, now] {
        for (auto& g : groups) {
          try {
            g->purge(now);
          } catch (const std::exception& e) {
            std::cerr << "housekeeping: " << e.what() << std::endl;
          }
        }
      });
    }
    scheduleHousekeeping(timer, app, groups, workers, keepAliveSeconds, purged);
  });
}

// Each argon2id hash allocates its whole memory cost (64 MiB by default) and frees it
// again. Backed by transparent huge pages that is ~32 page faults instead of ~16,000,
// which keeps the I/O threads responsive while many users sign in at once. glibc
// reads this tunable only at start, so the process re-executes itself once with it.
void enableHugePagesForLargeAllocations(char** argv) {
  if (std::getenv("NODARA_SERVICE_TUNED")) return;
  std::string tunables = std::getenv("GLIBC_TUNABLES") ? std::getenv("GLIBC_TUNABLES") : "";
  if (tunables.find("glibc.malloc.hugetlb") != std::string::npos) return;
  tunables += tunables.empty() ? "glibc.malloc.hugetlb=1" : ":glibc.malloc.hugetlb=1";
  setenv("GLIBC_TUNABLES", tunables.c_str(), 1);
  setenv("NODARA_SERVICE_TUNED", "1", 1);
  execv("/proc/self/exe", argv);
  // Not fatal: the service works the same, only slower under many concurrent sign-ins.
  unsetenv("NODARA_SERVICE_TUNED");
}

// Every open event stream holds a socket: allow as many as the system lets this process have.
void raiseOpenFileLimit() {
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
    lim.rlim_cur = lim.rlim_max;
    setrlimit(RLIMIT_NOFILE, &lim);
  }
}

}  // namespace

int main(int argc, char** argv) {
  enableHugePagesForLargeAllocations(argv);
  raiseOpenFileLimit();
  // The database, its folder, the mail outbox and its mails are the owner's alone.
  umask(077);
  auto parsed = parseSettings(argc, argv);
  if (parsed.help) {
    std::cout << settingsUsage();
    return 0;
  }
  if (!parsed.error.empty()) {
    std::cerr << "nodara-service: " << parsed.error << "\n(see --help)" << std::endl;
    return 2;
  }
  if (sodium_init() < 0) {
    std::cerr << "nodara-service: libsodium could not start" << std::endl;
    return 1;
  }
  curl_global_init(CURL_GLOBAL_DEFAULT);
  std::signal(SIGPIPE, SIG_IGN);
  Settings settings = parsed.settings;
  if (settings.hashThreads == 0) settings.hashThreads = defaultHashThreads();
  if (!settings.ownerEmail.empty()) {
    // Normalised once, as every sign-in address is, so sign-ins compare it as it is.
    try {
      settings.ownerEmail = normaliseEmail(settings.ownerEmail, "owner-email");
    } catch (const ApiError&) {
      std::cerr << "nodara-service: --owner-email: expected an e-mail address\n(see --help)" << std::endl;
      return 2;
    }
  }

  std::unique_ptr<Database> db;
  try {
    db = openDatabase(settings.database, static_cast<std::size_t>(settings.workers + settings.hashThreads + 2),
                      settings.databaseTimeoutSeconds);
    int version = migrate(*db);
    std::cout << "database: " << describeDatabase(settings.database) << " (schema version " << version << ")"
              << std::endl;
  } catch (const std::exception& e) {
    std::cerr << "nodara-service: database: " << e.what() << std::endl;
    return 1;
  }

  auto iocOwner = std::make_unique<net::io_context>(2);
  net::io_context& ioc = *iocOwner;
  std::unique_ptr<Router> router;
  Groups groups;
  CorsPolicy cors(settings.corsOrigins);
  WorkerPool workers(settings.workers, static_cast<std::size_t>(settings.workerQueue), "nodara-worker");
  WorkerPool hashers(settings.hashThreads, static_cast<std::size_t>(settings.hashQueue), "nodara-hash",
                     WorkerPool::Priority::Background);
  std::unique_ptr<App> app;
  std::unique_ptr<Server> server;
  unsigned short port = 0;
  try {
    if (settings.smtpUrl.empty()) {
      if (settings.mailOutbox.empty()) settings.mailOutbox = defaultOutbox();
      std::cout << "mail: writing mails to " << settings.mailOutbox << std::endl;
    }
    app = std::make_unique<App>(settings, *db, makeMailer(settings));
    app->hub.startFrom(app->events.maxId());
    if (!settings.ownerEmail.empty()) applyOwner(*app, settings.ownerEmail);

    router = std::make_unique<Router>(app->access);
    for (const auto& entry : endpointGroups()) {
      groups.push_back(entry.make(*app));
      groups.back()->addRoutes(*router);
    }

    App* a = app.get();
    ServerParts parts{*router,
                      settings.webRoot.empty() ? Handler() : webRootHandler(settings.webRoot),
                      cors,
                      app->hub,
                      workers,
                      hashers,
                      [a](const std::optional<std::string>& userId, std::int64_t after) {
                        return a->events.after(after, userId, 1000);
                      },
                      settings.maxStreamsPerUser,
                      ClientAddresses(settings.trustedProxies),
                      settings.connectionsPerClient,
                      settings.streamsPerClient};
    server = std::make_unique<Server>(ioc, std::move(parts));
    port = server->listen(settings.listenHost, settings.listenPort);
  } catch (const std::exception& e) {
    std::cerr << "nodara-service: " << e.what() << std::endl;
    return 1;
  }

  // The public address defaults to where we listen, now that the port is known.
  if (app->settings.publicUrl.empty()) {
    Settings bound = app->settings;
    bound.listenPort = port;
    app->settings.publicUrl = "http://" + bound.listenAddress();
  }

  std::unique_ptr<PgListener> listener;
  if (db->engine() == Engine::Postgres) {
    listener = std::make_unique<PgListener>(settings.database, app->hub, settings.databaseTimeoutSeconds);
    listener->start();
  }

  auto housekeepingOwner = std::make_unique<net::steady_timer>(ioc);
  auto& housekeeping = *housekeepingOwner;
  scheduleHousekeeping(housekeeping, *app, groups, workers, settings.streamKeepAliveSeconds, 0);

  auto signalsOwner = std::make_unique<net::signal_set>(ioc, SIGINT, SIGTERM);
  auto& signals = *signalsOwner;
  std::atomic<bool> stopping{false};
  signals.async_wait([&](boost::system::error_code ec, int) {
    if (ec) return;
    std::cout << "shutting down" << std::endl;
    stopping = true;
    housekeeping.cancel();
    server->shutdown();
  });

  std::cout << "listening on " << settings.listenHost << ":" << port << std::endl;

  std::vector<std::thread> io;
  for (int i = 0; i < 2; ++i) {
    io.emplace_back([&ioc] {
      for (;;) {
        try {
          ioc.run();
          return;
        } catch (const std::exception& e) {
          std::cerr << "io: unexpected error: " << e.what() << std::endl;
        }
      }
    });
  }

  // Drain: wait for open connections to finish (bounded), then stop the loop.
  while (!stopping) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  for (int i = 0; i < 200 && (server->openSessions() > 0 || app->hub.size() > 0); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ioc.stop();
  for (auto& t : io) t.join();
  if (listener) listener->stop();
  workers.stop();
  hashers.stop();
  // I/O objects go before their io_context; the io_context then drops leftover
  // handlers while the sessions they hold can still reach the server and hub.
  signalsOwner.reset();
  housekeepingOwner.reset();
  server->closeAcceptor();
  iocOwner.reset();
  std::cout << "stopped" << std::endl;
  return 0;
}
