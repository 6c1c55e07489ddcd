/*
 * Checks the signed-in user's profile through /api/user/profile and the public key through
 * /api/user/public-key. Updates must keep the fields a user may set, ignore email, role and
 * suspension, and drop a whole update when any field is bad. The stored public key has no read
 * endpoint, so the last test reads it from the users table by the token's sub.
 */
#include "fixture.hpp"
#include "storage/database.hpp"

using ts::http::verb;

class ProfileTest : public ServiceTest {};

TEST_F(ProfileTest, ProfileKeepsItsFieldsAndNeverTakesRoleOrSuspension) {
  auto mail = email("profile");
  auto token = signedUp(mail);
  auto r = ts::get(port(), "/api/user/profile", ts::bearer(token));
  ASSERT_EQ(r.status, 200);
  auto p = r.json();
  EXPECT_EQ(p["email"], mail);
  EXPECT_EQ(p["globalRole"], "user");
  EXPECT_EQ(p["suspensionStatus"]["isSuspended"], false);
  EXPECT_EQ(p["showContactsPublicly"], false);
  EXPECT_EQ(p["nativeLoginEmail"], mail);
  EXPECT_EQ(p["hasNativePassword"], true);

  // Besides the seven settable fields, the update tries to change email, globalRole under two
  // spellings and suspension; the checks after it show all of these are ignored.
  json update = {{"name", "Ada L."},
                 {"email", "someone-else@example.com"},
                 {"avatarUrl", "https://img.example/ada.png"},
                 {"headline", "Engines"},
                 {"readmeContent", "# Hi"},
                 {"linksJson", R"({"github":"ada","x":"@ada"})"},
                 {"isBetaTester", true},
                 {"alias", "ada"},
                 {"showContactsPublicly", true},
                 {"globalRole", "owner"},
                 {"GlobalRole", "admin"},
                 {"suspensionStatus", {{"isSuspended", true}}}};
  r = ts::request(port(), verb::put, "/api/user/profile", update.dump(), ts::bearer(token));
  ASSERT_EQ(r.status, 200) << r.body;
  p = ts::get(port(), "/api/user/profile", ts::bearer(token)).json();
  for (const char* k : {"name", "avatarUrl", "headline", "readmeContent", "isBetaTester", "alias", "showContactsPublicly"}) {
    EXPECT_EQ(p[k], update[k]) << k;
  }
  // linksJson is compared after parsing, so key order and spacing in the stored string do not
  // matter.
  EXPECT_EQ(json::parse(p["linksJson"].get<std::string>()), json::parse(update["linksJson"].get<std::string>()));
  EXPECT_EQ(p["email"], mail);
  EXPECT_EQ(p["globalRole"], "user");
  EXPECT_EQ(p["suspensionStatus"]["isSuspended"], false);

  // An empty name (the client's "absent") keeps the stored one; fields not sent stay.
  r = ts::request(port(), verb::put, "/api/user/profile", json{{"name", ""}}.dump(), ts::bearer(token));
  EXPECT_EQ(r.json()["name"], "Ada L.");
  EXPECT_EQ(r.json()["headline"], "Engines");
}

TEST_F(ProfileTest, BadProfileFieldsAreRefusedAndNothingIsLost) {
  auto token = signedUp(email("badprofile"));
  ts::request(port(), verb::put, "/api/user/profile", json{{"headline", "Kept"}}.dump(), ts::bearer(token));
  struct Case {
    json body;
    std::string field;
  };
  // Each case pairs a bad body with the field its error must name.
  for (const auto& c : std::vector<Case>{{{{"linksJson", "not json"}}, "linksJson"},
                                         {{{"linksJson", "[1,2]"}}, "linksJson"},
                                         {{{"isBetaTester", "yes"}}, "isBetaTester"},
                                         {{{"headline", std::string(301, 'x')}}, "headline"},
                                         {{{"name", 7}}, "name"}}) {
    auto body = c.body;
    // Every body also sets headline to Changed unless the case sets headline itself, so the final
    // Kept check shows a refused update stores none of its fields.
    body["headline"] = body.value("headline", json("Changed"));
    auto r = ts::request(port(), verb::put, "/api/user/profile", body.dump(), ts::bearer(token));
    EXPECT_EQ(r.status, 400) << body.dump();
    EXPECT_FALSE(firstFieldError(r, c.field).empty()) << r.body;
  }
  EXPECT_EQ(ts::get(port(), "/api/user/profile", ts::bearer(token)).json()["headline"], "Kept");
}

TEST_F(ProfileTest, PublicKeyIsStoredPerUser) {
  auto token = signedUp(email("keys"));
  auto otherToken = signedUp(email("keys-other"));
  EXPECT_EQ(ts::post(port(), "/api/user/public-key", {{"publicKey", "LS0tLS1CRUdJTi..."}}, ts::bearer(token)).status, 200);
  // The second key replaces the first for the same user; the other user's key stays separate.
  EXPECT_EQ(ts::post(port(), "/api/user/public-key", {{"publicKey", "LS0tLS1CRUdJTi2"}}, ts::bearer(token)).status, 200);
  EXPECT_EQ(ts::post(port(), "/api/user/public-key", {{"publicKey", "other-key"}}, ts::bearer(otherToken)).status, 200);
  // A body without publicKey is refused, and a call with no bearer token is answered 401.
  EXPECT_EQ(ts::post(port(), "/api/user/public-key", json::object(), ts::bearer(token)).status, 400);
  EXPECT_EQ(ts::post(port(), "/api/user/public-key", {{"publicKey", "x"}}).status, 401);

  // No endpoint answers the key, so read back what the service stored.
  auto db = nodara::svc::openDatabase(service().database(), 1);
  // Finds the users row by the token's sub; the fallback text makes a missing row show in the
  // failure message instead of throwing.
  auto storedKey = [&](const std::string& t) {
    auto r = db->query("SELECT public_key FROM users WHERE id = $1", {claimsOf(t)["sub"].get<std::string>()});
    return r.empty() ? std::string("(no such user)") : r.rows[0].text(0);
  };
  EXPECT_EQ(storedKey(token), "LS0tLS1CRUdJTi2");
  EXPECT_EQ(storedKey(otherToken), "other-key");
}
