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

TEST_F(StorageTest, CodesAreKeptPerRequestCountedAndSpentOnceWhileAlive) {
  AuthRepo auth(*db);
  const std::string mail = "a@example.com";
  auto request = [&](const std::string& purpose, const std::string& hash, std::optional<std::string> payload) {
    PendingCode c;
    c.email = mail;
    c.purpose = purpose;
    c.userId = std::string("u1");
    c.codeHash = hash;
    c.payload = std::move(payload);
    c.expiresAt = 5'000;
    c.sentAt = 1'000;
    return c;
  };
  auth.addCode(request("registration", "h1", std::nullopt));
  auth.addCode(request("registration", "h2", std::nullopt));  // a second request stays beside the first
  auto regs = auth.codesFor(mail, {"registration"});
  ASSERT_EQ(regs.size(), 2u);
  EXPECT_EQ(regs[0].codeHash, "h2");  // newest first
  auth.countWrongTry(regs[0].id);
  auth.countWrongTry(regs[0].id);
  regs = auth.codesFor(mail, {"registration"});
  EXPECT_EQ(regs[0].attempts, 2);
  EXPECT_EQ(regs[1].attempts, 0) << "a wrong try counted against another request";

  auth.renewCode(regs[0].id, "h2b", 6'000, 2'000);  // a resend renews the code and clears the tries
  regs = auth.codesFor(mail, {"registration"});
  EXPECT_EQ(regs[0].codeHash, "h2b");
  EXPECT_EQ(regs[0].attempts, 0);
  EXPECT_EQ(regs[0].expiresAt, 6'000);

  auth.addCode(request("reset_password", "h3", std::string("newhash")));
  EXPECT_EQ(auth.codesFor(mail, {"registration", "reset_password"}).size(), 3u);
  EXPECT_EQ(*auth.codesFor(mail, {"reset_password"})[0].payload, "newhash");

  // Spending checks again, at the moment of deletion, that the code is the one
  // checked, unexpired and not out of tries.
  EXPECT_FALSE(auth.consumeCode(regs[0].id, "h2", 1'000, 5));  // the renewed code
  EXPECT_FALSE(auth.consumeCode(regs[0].id, "h2b", 6'000, 5));  // expired by then
  for (int i = 0; i < 5; ++i) auth.countWrongTry(regs[1].id);
  EXPECT_FALSE(auth.consumeCode(regs[1].id, "h1", 1'000, 5));  // out of tries by then
  EXPECT_TRUE(auth.consumeCode(regs[0].id, "h2b", 1'000, 5));
  EXPECT_FALSE(auth.consumeCode(regs[0].id, "h2b", 1'000, 5));  // spent once

  // Expired codes go; a registration request stays a while, so its password can ask for a new code.
  auth.purgeExpired(5'000, 1, 10'000);
  regs = auth.codesFor(mail, {"registration", "reset_password"});
  ASSERT_EQ(regs.size(), 1u);
  EXPECT_EQ(regs[0].codeHash, "h1");
  auth.purgeExpired(20'000, 1, 10'000);
  EXPECT_TRUE(auth.codesFor(mail, {"registration", "reset_password"}).empty());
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

  auth.putOAuthState({"n1", std::string("poll-1"), "signin", std::nullopt, std::nullopt, 1'000, std::nullopt});
  EXPECT_FALSE(auth.takeCompletedSignIn("poll-1", 0));  // not completed yet
  auth.completeOAuthState("n1", "u7");
  EXPECT_FALSE(auth.takeCompletedSignIn("poll-1", 1'001));  // too old
  EXPECT_EQ(auth.takeCompletedSignIn("poll-1", 0).value_or(""), "u7");
  EXPECT_FALSE(auth.takeCompletedSignIn("poll-1", 0));

  // A provider's answer is held once, and its confirmation claimed once.
  auth.putOAuthState({"n2", std::string("poll-2"), "signin", std::nullopt, std::nullopt, 1'000, std::nullopt});
  EXPECT_TRUE(auth.holdForConfirmation("n2", "sealed", "confirm-hash"));
  EXPECT_FALSE(auth.holdForConfirmation("n2", "other", "other-hash"));  // a replayed callback
  EXPECT_FALSE(auth.claimConfirmation("other-hash"));
  auto held = auth.claimConfirmation("confirm-hash");
  ASSERT_TRUE(held);
  EXPECT_EQ(held->nonce, "n2");
  EXPECT_EQ(held->identity.value_or(""), "sealed");
  EXPECT_FALSE(auth.claimConfirmation("confirm-hash"));
  EXPECT_FALSE(auth.takeCompletedSignIn("poll-2", 0));
  auth.completeOAuthState("n2", "u8");
  EXPECT_FALSE(auth.oauthState("n2")->identity) << "the held identity outlived the sign-in";
  EXPECT_EQ(auth.takeCompletedSignIn("poll-2", 0).value_or(""), "u8");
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
