// Abuse the service was found open to, each shown closed against the real binary.
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "fixture.hpp"
#include "support/fake_smtp.hpp"
#include "storage/database.hpp"

using ts::http::verb;

namespace {

// The Origin the desktop app sends; the refusals below must echo it back so the app can read them.
const std::map<std::string, std::string> kDesktopOrigin = {{"Origin", "nodara-app://localhost"}};

unsigned modeOf(const std::filesystem::path& p) {
  struct stat st {};
  // A path that cannot be stat'ed reports 0, which matches no expected mode, so a missing file
  // fails the checks.
  if (stat(p.c_str(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

}  // namespace

class HardeningTest : public ServiceTest {
protected:
  // The configured owner's session (the account is made once per service).
  static std::string ownerToken() {
    // The static outlives single tests and lasts for the whole test binary run. An empty string
    // means the owner account has not been created yet.
    static std::string token;
    if (token.empty()) token = signedUp("owner@example.com");
    return token;
  }
};

TEST_F(HardeningTest, RefusalsOfOversizedRequestsCarryCorsHeadersAndBodiesMustBeJson) {
  // A body of 1048586 bytes, ten more than 1024 * 1024, is refused with 413. The refusal still
  // carries the allow-origin header.
  auto huge = ts::request(port(), verb::post, "/api/auth/register", std::string(1024 * 1024 + 10, ' '), kDesktopOrigin);
  EXPECT_EQ(huge.status, 413);
  EXPECT_EQ(huge.header("access-control-allow-origin"), "nodara-app://localhost");

  auto headers = kDesktopOrigin;
  // A 20 KiB header value must be refused with 431 and, again, carry the CORS header.
  headers["X-Padding"] = std::string(20 * 1024, 'a');
  auto bigHead = ts::get(port(), "/api/health", headers);
  EXPECT_EQ(bigHead.status, 431);
  EXPECT_EQ(bigHead.header("access-control-allow-origin"), "nodara-app://localhost");

  // What a page can send cross-site without a preflight is refused before any handler runs.
  const std::string body = json{{"email", email("form")}, {"password", "password123"}}.dump();
  // These three are the content types a browser sends cross-site without a preflight. Each must be
  // refused with 415 and a non-empty error.
  for (const auto& type : {"text/plain", "application/x-www-form-urlencoded", "multipart/form-data; boundary=x"}) {
    auto r = ts::request(port(), verb::post, "/api/auth/register", body, {{"Content-Type", type}});
    EXPECT_EQ(r.status, 415) << type;
    EXPECT_FALSE(errorOf(r).empty()) << type;
  }
  // application/json with a charset parameter is accepted, so the check looks at the media type
  // and not the whole header.
  EXPECT_EQ(ts::request(port(), verb::post, "/api/auth/register", body, {{"Content-Type", "application/json; charset=utf-8"}})
                .status,
            200);
  // A POST without a body needs no type.
  EXPECT_EQ(ts::request(port(), verb::post, "/api/auth/logout-everywhere", "").status, 401);
}

TEST_F(HardeningTest, HtmlPagesCannotBeFramedOrSniffed) {
  // A state that was never issued still produces an HTML page, which is enough to inspect the page
  // headers.
  auto page = ts::get(port(), "/api/auth/github/callback?code=x&state=never-issued");
  ASSERT_NE(page.header("content-type").find("text/html"), std::string::npos);
  EXPECT_EQ(page.header("x-content-type-options"), "nosniff");
  EXPECT_NE(page.header("content-security-policy").find("frame-ancestors 'none'"), std::string::npos);
  // JSON answers carry nosniff as well.
  EXPECT_EQ(ts::get(port(), "/api/health").header("x-content-type-options"), "nosniff");
}

TEST_F(HardeningTest, PasswordChangesResetsAndLogOutEverywhereEndEarlierSessions) {
  auto mail = email("revoke");
  auto first = signedUp(mail, "first-password");
  // A second session for the same account, made by login, so the test shows that every earlier
  // session ends and not only the caller's.
  auto second = ts::post(port(), "/api/auth/login", {{"email", mail}, {"password", "first-password"}}).json()["token"];
  auto changed = ts::post(port(), "/api/auth/change-password",
                          {{"currentPassword", "first-password"}, {"newPassword", "second-password"}}, ts::bearer(first));
  ASSERT_EQ(changed.status, 200) << changed.body;
  auto fresh = changed.json().value("token", "");
  for (const auto& old : {first, second.get<std::string>()}) {
    EXPECT_EQ(ts::get(port(), "/api/user/profile", ts::bearer(old)).status, 401);
  }
  ASSERT_EQ(ts::get(port(), "/api/user/profile", ts::bearer(fresh)).status, 200);

  // A confirmed reset ends the sessions before it.
  ASSERT_EQ(ts::post(port(), "/api/auth/forgot-password", {{"email", mail}, {"newPassword", "third-password"}}).status, 200);
  auto reset = ts::post(port(), "/api/auth/reset-password", {{"email", mail}, {"code", service().lastCode(mail)}});
  ASSERT_EQ(reset.status, 200) << reset.body;
  EXPECT_EQ(ts::get(port(), "/api/user/profile", ts::bearer(fresh)).status, 401);
  auto afterReset = reset.json().value("token", "");
  ASSERT_EQ(ts::get(port(), "/api/user/profile", ts::bearer(afterReset)).status, 200);

  // "Log out everywhere" ends them all, the caller's included.
  EXPECT_EQ(ts::post(port(), "/api/auth/logout-everywhere", json::object(), ts::bearer(afterReset)).status, 200);
  EXPECT_EQ(ts::get(port(), "/api/user/profile", ts::bearer(afterReset)).status, 401);
  // Ending all sessions does not block later logins with the current password.
  EXPECT_EQ(ts::post(port(), "/api/auth/login", {{"email", mail}, {"password", "third-password"}}).status, 200);
}

TEST_F(HardeningTest, ANameIsCutAtACharacterBoundaryAndInvalidUtf8IsRefused) {
  auto mail = email("utf8");
  // 101 characters, the 100th two bytes long: a cut at 100 bytes would split it.
  const std::string name = std::string(99, 'a') + "\xC3\xA9\xC3\xA9";
  ASSERT_EQ(ts::post(port(), "/api/auth/register", {{"email", mail}, {"password", "password123"}, {"name", name}}).status,
            200);
  auto v = ts::post(port(), "/api/auth/verify-email", {{"email", mail}, {"code", service().lastCode(mail)}});
  ASSERT_EQ(v.status, 200) << v.body;
  auto token = v.json().value("token", "");
  EXPECT_EQ(claimsOf(token)["name"], std::string(99, 'a') + "\xC3\xA9");
  EXPECT_EQ(ts::post(port(), "/api/auth/login", {{"email", mail}, {"password", "password123"}}).status, 200);

  // The bytes 0xFF and 0xFE never occur in UTF-8, so this body must be refused with 400.
  const std::string broken = "{\"email\":\"" + email("bad") + "\",\"password\":\"pass\xFF\xFEword\"}";
  auto r = ts::request(port(), verb::post, "/api/auth/register", broken);
  EXPECT_EQ(r.status, 400) << r.body;
}

TEST_F(HardeningTest, ALastEventIdBeyondTheNewestResumesFromTheNewest) {
  auto owner = ownerToken();
  // An id far beyond any event the service has sent; the stream must still deliver the next event
  // that is published.
  ts::EventStream stream(port(), "/api/updates/stream", {{"Last-Event-ID", "999999999"}});
  ASSERT_EQ(stream.status(), 200);
  auto r = ts::post(port(), "/api/admin/releases", {{"app", "8.8.8"}}, ts::bearer(owner));
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_TRUE(stream.waitFor("\"app\":\"8.8.8\"")) << stream.received();
}

TEST_F(HardeningTest, StreamsOpenedWhileEventsFlowAlwaysStartWithTheirHead) {
  auto owner = ownerToken();
  std::atomic<bool> done{false};
  // The publisher posts up to 200 releases while streams are opened, and it stops early once done
  // is set.
  std::thread publisher([&] {
    for (int i = 0; i < 200 && !done; ++i) ts::post(port(), "/api/admin/releases", {{"app", "7.0." + std::to_string(i)}}, ts::bearer(owner));
  });
  for (int i = 0; i < 30; ++i) {
    ts::EventStream s(port(), "/api/updates/stream");
    // rfind with position 0 checks for a prefix. The response head must begin with the status
    // line, with no event bytes written ahead of it.
    EXPECT_EQ(s.head().rfind("HTTP/1.1 200", 0), 0u) << s.head();
  }
  done = true;
  publisher.join();
}

TEST_F(HardeningTest, HashingThreadsRunAtNormalPriorityLeavingOneCore) {
  // hardware_concurrency() may answer 0, and std::max keeps the expected count at least 1 in that
  // case.
  const int expected = std::max(1, static_cast<int>(std::thread::hardware_concurrency()) - 1);
  int hashers = 0;
  // Each entry under /proc/<pid>/task is one thread of the service, and its comm file holds the
  // thread name.
  auto tasks = std::filesystem::path("/proc") / std::to_string(service().pid()) / "task";
  for (const auto& t : std::filesystem::directory_iterator(tasks)) {
    std::ifstream comm(t.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name != "nodara-hash") continue;
    ++hashers;
    std::ifstream statFile(t.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
    // Fields after the command's closing parenthesis; the scheduling policy is field 41.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::vector<std::string> f((std::istream_iterator<std::string>(fields)), std::istream_iterator<std::string>());
    // f[0] is field 3, because pid and command come before the split, so field 41 is f[38].
    ASSERT_GT(f.size(), 38u);
    EXPECT_EQ(f[38], "0") << "scheduling policy of a hashing thread";  // SCHED_OTHER, not SCHED_IDLE (5)
  }
  EXPECT_EQ(hashers, expected);
}

class ProxyTest : public ServiceTest {
protected:
  // Loopback is the trusted proxy, so X-Forwarded-For decides the client, with two logins allowed
  // per client.
  static void SetUpTestSuite() { startService({"--trusted-proxy", "127.0.0.1", "--logins-per-client", "2"}); }
};

TEST_F(ProxyTest, LimitsCountPerForwardedClientAndPerIpv6Slash64) {
  auto attempt = [](const std::string& forwardedFor) {
    return ts::post(port(), "/api/auth/login", {{"email", email("nobody")}, {"password", "wrong-password"}},
                    {{"X-Forwarded-For", forwardedFor}})
        .status;
  };
  struct Case {
    std::string client;
    int status;
  };
  for (const auto& c : std::vector<Case>{{"203.0.113.7", 401},
                                         {"203.0.113.7", 401},
                                         {"203.0.113.7", 429},
                                         {"198.51.100.1, 203.0.113.8", 401},  // the nearest hop is the client
                                         {"2001:db8:1:2::1", 401},
                                         {"2001:db8:1:2::99", 401},
                                         {"2001:db8:1:2:ffff::5", 429},  // same /64
                                         {"2001:db8:1:3::1", 401}}) {
    EXPECT_EQ(attempt(c.client), c.status) << c.client;
  }
}

class UntrustedProxyTest : public ServiceTest {
protected:
  static void SetUpTestSuite() { startService({"--logins-per-client", "2"}); }
};

TEST_F(UntrustedProxyTest, AForgedForwardedForDoesNotEscapeTheLimit) {
  int last = 0;
  // No trusted proxy is configured, so all three attempts count against the loopback address
  // whatever the header says, and the third exceeds the limit of 2.
  for (int i = 0; i < 3; ++i) {
    last = ts::post(port(), "/api/auth/login", {{"email", email("nobody")}, {"password", "wrong-password"}},
                    {{"X-Forwarded-For", "203.0.113." + std::to_string(i)}})
               .status;
  }
  EXPECT_EQ(last, 429);
}

class BusyHashingTest : public ServiceTest {
protected:
  static void SetUpTestSuite() {
    // One thread, one waiting place, and a hash that takes a while.
    startService({"--hash-threads", "1", "--hash-queue", "1", "--hash-opslimit", "3", "--hash-memlimit", "33554432"});
  }
};

TEST_F(BusyHashingTest, AFullHashingQueueAnswers503InsteadOfQueueingWithoutEnd) {
  std::vector<int> statuses(16);
  std::vector<std::string> errors(16);
  std::vector<std::thread> clients;
  // Sixteen registrations at once against one hashing thread with one queue place.
  for (int i = 0; i < 16; ++i) {
    clients.emplace_back([&, i] {
      auto r = ts::post(port(), "/api/auth/register", {{"email", email("busy")}, {"password", "password123"}});
      statuses[i] = r.status;
      errors[i] = errorOf(r);
    });
  }
  for (auto& t : clients) t.join();
  int busy = 0;
  for (int i = 0; i < 16; ++i) {
    // Every answer is either success or busy, and the checks after the loop require at least one
    // of each.
    EXPECT_TRUE(statuses[i] == 200 || statuses[i] == 503) << statuses[i];
    if (statuses[i] == 503) {
      ++busy;
      EXPECT_EQ(errors[i], "The service is busy. Please try again in a moment.");
    }
  }
  EXPECT_GT(busy, 0);
  EXPECT_LT(busy, 16);
}

TEST(PrivateFiles, TheDatabaseItsFolderAndTheOutboxAreTheOwnersOnly) {
  auto dir = ts::freshDir("private");
  auto dbFile = dir / "nested" / "nodara.db";
  // A database path is only given for sqlite. Otherwise database stays empty and the file checks
  // below are skipped.
  std::string database = ts::databaseUnderTest() == "sqlite" ? "sqlite:" + dbFile.string() : "";
  ts::ServiceProcess svc({}, database);
  // The process id keeps the address apart from those of other runs.
  auto mail = "private-" + std::to_string(getpid()) + "@example.com";
  ASSERT_EQ(ts::post(svc.port(), "/api/auth/register", {{"email", mail}, {"password", "password123"}}).status, 200);
  // After a registration, the outbox folder must be 0700 and every file in it 0600.
  EXPECT_EQ(modeOf(svc.outbox()), 0700u);
  for (const auto& f : std::filesystem::directory_iterator(svc.outbox())) EXPECT_EQ(modeOf(f.path()), 0600u) << f.path();
  if (!database.empty()) {
    EXPECT_EQ(modeOf(dbFile.parent_path()), 0700u);
    EXPECT_EQ(modeOf(dbFile), 0600u);
  }
}

class TlsOnlySmtpTest : public ServiceTest {
protected:
  static void SetUpTestSuite() {
    smtp_ = std::make_unique<ts::FakeSmtp>();  // speaks plain SMTP only
    startService({"--smtp", smtp_->url()});
  }
  static void TearDownTestSuite() {
    // The service stops before the fake SMTP server is destroyed.
    ServiceTest::TearDownTestSuite();
    smtp_.reset();
  }
  static inline std::unique_ptr<ts::FakeSmtp> smtp_;
};

TEST_F(TlsOnlySmtpTest, AServerWithoutTlsGetsNoMail) {
  auto r = registerAccount(email("tls"));
  // The registration answers 502 and the plain-only server receives no message.
  EXPECT_EQ(r.status, 502) << r.body;
  EXPECT_TRUE(smtp_->messages().empty());
}

TEST(SmtpSettings, PlaintextIsAllowedOnlyTowardsThisMachine) {
  try {
    // Plain SMTP to a host other than this machine must stop the start; the ServiceProcess
    // constructor then throws std::runtime_error.
    ts::ServiceProcess bad({"--smtp", "smtp://mail.example.com:25", "--smtp-plaintext-loopback", "yes"});
    ADD_FAILURE() << "the service started with plain SMTP to another machine";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("--smtp-plaintext-loopback"), std::string::npos) << e.what();
  }
}

class RegistrationLimitTest : public ServiceTest {
protected:
  static void SetUpTestSuite() {
    // Purge interval and unverified lifetime are both set to 1, so the purge can be observed
    // within the wait below.
    startService({"--mails-per-client", "2", "--purge-interval", "1", "--unverified-ttl", "1", "--stream-keepalive", "1"});
  }
  static long long usersWithLogin(const std::string& mail) {
    auto db = nodara::svc::openDatabase(service().database(), 1);
    return db->query("SELECT COUNT(*) FROM users WHERE login_email = $1", {mail}).rows[0].integer(0);
  }
};

TEST_F(RegistrationLimitTest, LimitsComeBeforeAnyRowAndUnconfirmedAccountsArePurged) {
  const auto kept = signedUp(email("confirmed"));  // the first of two codes this client may ask for
  auto unconfirmed = email("unconfirmed");
  ASSERT_EQ(registerAccount(unconfirmed).status, 200);
  auto refused = email("refused");
  // This is the client's third mail with a limit of 2, so it is refused and no user row is written
  // for it.
  auto r = registerAccount(refused);
  EXPECT_EQ(r.status, 429) << r.body;
  EXPECT_EQ(usersWithLogin(refused), 0) << "a refused registration wrote an account";

  // An unconfirmed registration goes once it is older than the limit; a confirmed account stays.
  bool purged = false;
  // Polls up to 600 times at 50 ms, which gives the 30 s named in the failure message.
  for (int i = 0; i < 600 && !purged; ++i) {
    purged = usersWithLogin(unconfirmed) == 0;
    if (!purged) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(purged) << "the unconfirmed account was not purged within 30 s";
  // The confirmed account from the start of the test still works after purging.
  EXPECT_EQ(ts::get(port(), "/api/user/profile", ts::bearer(kept)).status, 200);
}
