// Storage on the engine this binary was built for: SQLite (a fresh file per test)
// or PostgreSQL (NODARA_TEST_POSTGRES_URL; the schema is emptied before each test).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <thread>

#include "events/hub.hpp"
#include "events/ticket_repo.hpp"
#include "auth/auth_repo.hpp"
#include "storage/settings_repo.hpp"
#include "storage/events_repo.hpp"
#include "storage/migrations.hpp"
#include "storage/users_repo.hpp"

using namespace nodara::svc;

namespace {

std::unique_ptr<Database> freshDatabase() {
#ifdef NODARA_STORAGE_TEST_POSTGRES
  const char* url = std::getenv("NODARA_TEST_POSTGRES_URL");
  if (!url || !*url) throw std::runtime_error("NODARA_TEST_POSTGRES_URL is not set");
  auto db = openDatabase(url, 6);
  db->withConnection([](Connection& c) { c.execScript("DROP SCHEMA public CASCADE; CREATE SCHEMA public;"); });
  return db;
#else
  static int n = 0;
  auto dir = std::filesystem::temp_directory_path() / ("nodara-storage-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  auto file = dir / ("db-" + std::to_string(++n) + ".sqlite");
  std::filesystem::remove(file);
  return openDatabase("sqlite:" + file.string(), 6);
#endif
}

struct StorageTest : ::testing::Test {
  void SetUp() override {
    db = freshDatabase();
    ASSERT_EQ(migrate(*db), static_cast<int>(migrationFiles().size()));
  }
  User user(const std::string& id, const std::string& email) {
    User u;
    u.id = id;
    u.email = email;
    u.name = id;
    u.loginEmail = email;
    u.passwordHash = "hash-" + id;
    return u;
  }
  std::unique_ptr<Database> db;
};

struct RecordingSink : StreamSink {
  std::vector<std::int64_t> ids;
  void deliver(std::int64_t id, std::shared_ptr<const std::string>) override { ids.push_back(id); }
  void close() override {}
};

}  // namespace

TEST_F(StorageTest, MigrationsRunOnceAndAgainChangeNothing) {
  // Files are numbered 1, 2, ... without gaps; each is applied once.
  const auto files = static_cast<std::int64_t>(migrationFiles().size());
  EXPECT_EQ(migrationFiles().back().version, files);
  EXPECT_EQ(migrate(*db), files);
  auto r = db->query("SELECT COUNT(*) FROM schema_migrations");
  EXPECT_EQ(r.rows[0].integer(0), files);
}

TEST_F(StorageTest, UsersRoundTripWithUniqueSignInEmails) {
  UsersRepo users(*db);
  // Quotes and placeholders in values are data, never SQL.
  auto a = user("u1", "o'brien+$1@example.com");
  users.insert(a);
  auto got = users.byLoginEmail("o'brien+$1@example.com");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->id, "u1");
  EXPECT_FALSE(got->loginEmailVerified);
  EXPECT_EQ(got->globalRole, "user");
  EXPECT_EQ(got->linksJson, "{}");

  try {
    users.insert(user("u2", "o'brien+$1@example.com"));
    FAIL() << "duplicate sign-in e-mail accepted";
  } catch (const DbError& e) {
    EXPECT_TRUE(e.uniqueViolation);
  }
  // The pool still works after the failed statement.
  users.insert(user("u2", "b@example.com"));

  ProfileUpdate p;
  p.headline = "Builder";
  p.isBetaTester = true;
  users.updateProfile("u1", p);
  got = users.byId("u1");
  EXPECT_EQ(got->headline, "Builder");
  EXPECT_TRUE(got->isBetaTester);
  EXPECT_EQ(got->name, "u1");  // untouched fields stay

  users.setVerifiedLogin("u1", "new@example.com", std::string("hash-new"));
  got = users.byId("u1");
  EXPECT_EQ(*got->loginEmail, "new@example.com");
  EXPECT_EQ(got->email, "new@example.com");  // followed the sign-in address
  EXPECT_TRUE(got->loginEmailVerified);
  EXPECT_EQ(*got->passwordHash, "hash-new");

  // Confirming an address takes it from an account that never confirmed it.
  users.insert(user("u3", "claimed@example.com"));
  users.setVerifiedLogin("u2", "claimed@example.com", std::nullopt);
  EXPECT_FALSE(users.byId("u3")->loginEmail);
  EXPECT_EQ(users.byLoginEmail("claimed@example.com")->id, "u2");
  users.insert(user("u4", "b@example.com"));  // u2 moved on, so its previous address is free

  users.grantOwner("new@example.com");
  users.grantOwner("b@example.com");  // unverified: no role
  EXPECT_EQ(users.byId("u4")->globalRole, "user");
  EXPECT_EQ(users.byId("u1")->globalRole, "owner");
  EXPECT_EQ(users.byId("u2")->globalRole, "user");
}

TEST_F(StorageTest, CodesAreReplacedCountedAndSpentOnce) {
  AuthRepo auth(*db);
  PendingCode c{"a@example.com", "registration", std::string("u1"), "h1", std::nullopt, 5'000, 0, 1'000};
  auth.putCode(c);
  auth.countWrongTry("a@example.com", "registration");
  auth.countWrongTry("a@example.com", "registration");
  EXPECT_EQ(auth.code("a@example.com", "registration")->attempts, 2);

  c.codeHash = "h2";
  auth.putCode(c);  // a resend replaces the code and clears the tries
  auto got = auth.code("a@example.com", "registration");
  EXPECT_EQ(got->codeHash, "h2");
  EXPECT_EQ(got->attempts, 0);

  auth.putCode({"a@example.com", "reset_password", std::string("u1"), "h3", std::string("newhash"), 5'000, 0, 1'000});
  EXPECT_EQ(auth.codesFor("a@example.com").size(), 2u);
  EXPECT_FALSE(auth.consumeCode("a@example.com", "registration", "h1"));  // the replaced code
  EXPECT_TRUE(auth.consumeCode("a@example.com", "registration", "h2"));
  EXPECT_FALSE(auth.consumeCode("a@example.com", "registration", "h2"));
  EXPECT_EQ(*auth.code("a@example.com", "reset_password")->payload, "newhash");

  auth.purgeExpired(5'000, 1);
  EXPECT_TRUE(auth.codesFor("a@example.com").empty());
}

TEST_F(StorageTest, TicketsAndSignInResultsAreHandedOutOnce) {
  AuthRepo auth(*db);
  TicketRepo tickets(*db);
  tickets.put("t1", "u1", 2'000);
  tickets.put("t2", "u1", 2'000);
  EXPECT_EQ(tickets.take("t1", 1'000).value_or(""), "u1");
  EXPECT_FALSE(tickets.take("t1", 1'000));
  EXPECT_FALSE(tickets.take("t2", 2'000));  // expired
  EXPECT_FALSE(tickets.take("t2", 1'000));  // and gone

  auth.putOAuthState({"n1", std::string("poll-1"), "signin", std::nullopt, std::nullopt, 1'000});
  EXPECT_FALSE(auth.takeCompletedSignIn("poll-1", 0));  // not completed yet
  auth.completeOAuthState("n1", "u7");
  EXPECT_FALSE(auth.takeCompletedSignIn("poll-1", 1'001));  // too old
  EXPECT_EQ(auth.takeCompletedSignIn("poll-1", 0).value_or(""), "u7");
  EXPECT_FALSE(auth.takeCompletedSignIn("poll-1", 0));
}

TEST_F(StorageTest, SettingsFirstWriterWins) {
  SettingsRepo kv(*db);
  EXPECT_EQ(kv.getOrInsert("k", "first"), "first");
  EXPECT_EQ(kv.getOrInsert("k", "second"), "first");
  kv.set("k", "third");
  EXPECT_EQ(kv.get("k").value_or(""), "third");
  EXPECT_FALSE(kv.get("missing"));
}

TEST_F(StorageTest, EventsResumeByAudienceAndReachOnlyTheirStreams) {
  EventsRepo events(*db);
  Hub hub(events, false);
  auto alice = std::make_shared<RecordingSink>();
  auto bob = std::make_shared<RecordingSink>();
  auto anon = std::make_shared<RecordingSink>();
  ASSERT_NE(hub.subscribe(std::string("alice"), alice, 2), 0u);
  ASSERT_NE(hub.subscribe(std::string("bob"), bob, 2), 0u);
  ASSERT_NE(hub.subscribe(std::nullopt, anon, 2), 0u);

  auto e1 = hub.publish("", R"({"app":"1.0.4"})");
  auto e2 = hub.publish("dm_received", "{}", std::string("alice"));
  auto e3 = hub.publish("workspace_updated", "", std::string("bob"));
  // A workspace's members: alice and carol (who has no stream open), not bob.
  auto e4 = hub.publish("workspace_updated", "", Audience::members({"alice", "carol", "alice"}));
  EXPECT_LT(e1, e2);
  EXPECT_LT(e2, e3);
  EXPECT_EQ(alice->ids, (std::vector<std::int64_t>{e1, e2, e4}));
  EXPECT_EQ(bob->ids, (std::vector<std::int64_t>{e1, e3}));
  EXPECT_EQ(anon->ids, (std::vector<std::int64_t>{e1}));

  auto ids = [](const std::vector<Event>& v) {
    std::vector<std::int64_t> out;
    for (const auto& e : v) out.push_back(e.id);
    return out;
  };
  EXPECT_EQ(ids(events.after(0, std::string("alice"), 100)), (std::vector<std::int64_t>{e1, e2, e4}));
  EXPECT_EQ(ids(events.after(e1, std::string("alice"), 100)), (std::vector<std::int64_t>{e2, e4}));
  EXPECT_EQ(ids(events.after(0, std::string("carol"), 100)), (std::vector<std::int64_t>{e1, e4}));
  EXPECT_EQ(ids(events.after(0, std::string("bob"), 100)), (std::vector<std::int64_t>{e1, e3}));
  EXPECT_EQ(ids(events.after(0, std::nullopt, 100)), (std::vector<std::int64_t>{e1}));
  EXPECT_EQ(events.maxId(), e4);
  // A replica catching up finds the members of a set again.
  auto all = events.allAfter(e3, 10);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].recipients, (std::vector<std::string>{"alice", "carol"}));

  // A third stream for the same user is refused at a limit of two.
  auto extra = std::make_shared<RecordingSink>();
  EXPECT_NE(hub.subscribe(std::string("alice"), extra, 2), 0u);
  EXPECT_EQ(hub.subscribe(std::string("alice"), std::make_shared<RecordingSink>(), 2), 0u);
}

#ifndef NODARA_STORAGE_TEST_POSTGRES
TEST(HubFrame, MultiLineDataBecomesSeveralDataLines) {
  EXPECT_EQ(Hub::frame({7, "chat", "a\nb\r\nc", std::nullopt, {}}), "id: 7\nevent: chat\ndata: a\ndata: b\ndata: c\n\n");
  EXPECT_EQ(Hub::frame({8, "", "{}", std::nullopt, {}}), "id: 8\ndata: {}\n\n");
}
#endif

TEST_F(StorageTest, ConcurrentWritersGetDistinctIds) {
  EventsRepo events(*db);
  std::vector<std::thread> threads;
  std::mutex mu;
  std::set<std::int64_t> ids;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 25; ++i) {
        auto id = events.append({0, "x", "{}", std::nullopt, {}});
        std::lock_guard lock(mu);
        ids.insert(id);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(ids.size(), 100u);
}
