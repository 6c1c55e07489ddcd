/*
 * Reads and writes the users table. Every read selects kColumns and fromRow maps them by position.
 * Nullable columns become optionals, and booleans are stored as 0/1 integers. Changes that touch a
 * password, login address or GitHub link increment token_version in the same statement.
 */
#include "storage/users_repo.hpp"

#include "util/clock.hpp"

namespace nodara::svc {
namespace {

// fromRow reads these by index, so a column added or moved here must be matched there.
const char* kColumns =
    "id, email, name, avatar_url, provider, global_role, login_email, password_hash, login_email_verified, "
    "github_id, github_login, github_scopes, headline, readme_content, links_json, is_beta_tester, alias, "
    "show_contacts_publicly, is_suspended, suspension_reason, suspension_expires_at, public_key, token_version, "
    "github_api_ok";

User fromRow(const Row& r) {
  User u;
  u.id = r.text(0);
  u.email = r.text(1);
  u.name = r.text(2);
  u.avatarUrl = r.text(3);
  u.provider = r.text(4);
  u.globalRole = r.text(5);
  // r[i] keeps NULL as an absent value, whereas text(i) would turn it into "".
  u.loginEmail = r[6];
  u.passwordHash = r[7];
  u.loginEmailVerified = r.boolean(8);
  u.githubId = r[9];
  u.githubLogin = r[10];
  u.githubScopes = r[11];
  u.headline = r.text(12);
  u.readmeContent = r[13];
  u.linksJson = r.text(14);
  u.isBetaTester = r.boolean(15);
  u.alias = r.text(16);
  u.showContactsPublicly = r.boolean(17);
  u.isSuspended = r.boolean(18);
  u.suspensionReason = r.text(19);
  // A NULL expiry stays absent instead of becoming 0.
  if (!r.isNull(20)) u.suspensionExpiresAt = r.integer(20);
  u.publicKey = r[21];
  u.tokenVersion = r.integer(22);
  u.githubApiOk = r.boolean(23);
  return u;
}

}  // namespace

std::optional<User> UsersRepo::one(const char* where, const std::string& value) {
  // The where text is spliced into the SQL, and the three callers pass fixed column names. Only
  // the value is bound.
  auto r = db_.query(std::string("SELECT ") + kColumns + " FROM users WHERE " + where + " = $1", {value});
  if (r.empty()) return std::nullopt;
  return fromRow(r.rows[0]);
}

std::optional<User> UsersRepo::byId(const std::string& id) { return one("id", id); }
std::optional<User> UsersRepo::byLoginEmail(const std::string& email) { return one("login_email", email); }
std::optional<User> UsersRepo::byGithubId(const std::string& githubId) { return one("github_id", githubId); }

void UsersRepo::insert(const User& u) {
  auto now = nowMs();
  db_.query(
      "INSERT INTO users (id, email, name, avatar_url, provider, global_role, login_email, password_hash, "
      "login_email_verified, github_id, github_login, github_scopes, created_at, updated_at) "
      "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $13)",
      {u.id, u.email, u.name, u.avatarUrl, u.provider, u.globalRole, nullable(u.loginEmail),
       nullable(u.passwordHash), std::int64_t{u.loginEmailVerified}, nullable(u.githubId), nullable(u.githubLogin),
       nullable(u.githubScopes), now});
}

void UsersRepo::setPassword(const std::string& id, const std::string& hash) {
  // A new password also increments token_version, the same increment setVerifiedLogin applies when
  // endSessions is set.
  db_.query("UPDATE users SET password_hash = $2, token_version = token_version + 1, updated_at = $3 WHERE id = $1",
            {id, hash, nowMs()});
}

void UsersRepo::bumpTokenVersion(const std::string& id) {
  db_.query("UPDATE users SET token_version = token_version + 1, updated_at = $2 WHERE id = $1", {id, nowMs()});
}

void UsersRepo::setVerifiedLogin(const std::string& id, const std::string& email,
                                 const std::optional<std::string>& hash, bool endSessions) {
  db_.transaction([&](Connection& c) {
    // Proving the address wins it from accounts that never confirmed it.
    c.exec("UPDATE users SET login_email = NULL WHERE login_email = $1 AND login_email_verified = 0 AND id <> $2",
           {email, id});
    // The CASE reads the row's old values. If email was "a@x" and login_email was "a@x", a new
    // "b@y" replaces both, while a separate email "c@z" is kept. A null hash leaves password_hash
    // unchanged, and $5 adds 1 only when endSessions is true.
    c.exec(
        "UPDATE users SET email = CASE WHEN email = '' OR email = COALESCE(login_email, '') THEN $2 ELSE email END, "
        "login_email = $2, login_email_verified = 1, password_hash = COALESCE($3, password_hash), updated_at = $4, "
        "token_version = token_version + $5 WHERE id = $1",
        {id, email, nullable(hash), nowMs(), std::int64_t{endSessions ? 1 : 0}});
  });
}

void UsersRepo::updateUnverifiedRegistration(const std::string& id, const std::string& name, const std::string& hash) {
  // Only accounts whose login address is still unverified change; for others the update matches no
  // row.
  db_.query("UPDATE users SET name = $2, password_hash = $3, updated_at = $4 WHERE id = $1 AND login_email_verified = 0",
            {id, name, hash, nowMs()});
}

void UsersRepo::linkGithub(const std::string& id, const std::string& githubId, const std::string& login,
                           const std::string& scopes) {
  // Linking sets the provider to 'github', and unlinkGithub below sets it back to 'local'.
  db_.query("UPDATE users SET github_id = $2, github_login = $3, github_scopes = $4, provider = 'github', updated_at = $5 "
            "WHERE id = $1",
            {id, githubId, login, scopes, nowMs()});
}

void UsersRepo::updateGithubScopes(const std::string& id, const std::string& scopes) {
  db_.query("UPDATE users SET github_scopes = $2, updated_at = $3 WHERE id = $1", {id, scopes, nowMs()});
}

void UsersRepo::unlinkGithub(const std::string& id) {
  // Unlinking also increments token_version, unlike linking.
  db_.query(
      "UPDATE users SET github_id = NULL, github_login = NULL, github_scopes = NULL, provider = 'local', "
      "token_version = token_version + 1, updated_at = $2 WHERE id = $1",
      {id, nowMs()});
}

void UsersRepo::updateProfile(const std::string& id, const ProfileUpdate& p) {
  // Each COALESCE keeps the current value when its field is absent, since absent binds NULL. This
  // update can therefore never clear a column to NULL.
  db_.query(
      "UPDATE users SET name = COALESCE($2, name), avatar_url = COALESCE($3, avatar_url), "
      "headline = COALESCE($4, headline), readme_content = COALESCE($5, readme_content), "
      "links_json = COALESCE($6, links_json), alias = COALESCE($7, alias), "
      "is_beta_tester = COALESCE($8, is_beta_tester), show_contacts_publicly = COALESCE($9, show_contacts_publicly), "
      "updated_at = $10 WHERE id = $1",
      {id, nullable(p.name), nullable(p.avatarUrl), nullable(p.headline), nullable(p.readmeContent),
       nullable(p.linksJson), nullable(p.alias), nullable(p.isBetaTester), nullable(p.showContactsPublicly), nowMs()});
}

void UsersRepo::setPublicKey(const std::string& id, const std::string& key) {
  db_.query("UPDATE users SET public_key = $2, updated_at = $3 WHERE id = $1", {id, key, nowMs()});
}

void UsersRepo::grantOwner(const std::string& loginEmail) {
  // Only a verified login address qualifies; if no user matches, nothing changes.
  db_.query("UPDATE users SET global_role = 'owner' WHERE login_email = $1 AND login_email_verified = 1",
            {loginEmail});
}

}  // namespace nodara::svc
