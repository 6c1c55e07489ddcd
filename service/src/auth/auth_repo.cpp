#include "auth/auth_repo.hpp"

namespace nodara::svc {
namespace {

PendingCode codeFromRow(const Row& r) {
  PendingCode c;
  c.email = r.text(0);
  c.purpose = r.text(1);
  c.userId = r[2];
  c.codeHash = r.text(3);
  c.payload = r[4];
  c.expiresAt = r.integer(5);
  c.attempts = static_cast<int>(r.integer(6));
  c.sentAt = r.integer(7);
  return c;
}

const char* kCodeColumns = "email, purpose, user_id, code_hash, payload, expires_at, attempts, sent_at";

}  // namespace

void AuthRepo::putCode(const PendingCode& c) {
  db_.transaction([&](Connection& conn) {
    conn.exec("DELETE FROM pending_codes WHERE email = $1 AND purpose = $2", {c.email, c.purpose});
    conn.exec(
        "INSERT INTO pending_codes (email, purpose, user_id, code_hash, payload, expires_at, attempts, sent_at) "
        "VALUES ($1, $2, $3, $4, $5, $6, 0, $7)",
        {c.email, c.purpose, nullable(c.userId), c.codeHash, nullable(c.payload), c.expiresAt, c.sentAt});
  });
}

std::optional<PendingCode> AuthRepo::code(const std::string& email, const std::string& purpose) {
  auto r = db_.query(std::string("SELECT ") + kCodeColumns + " FROM pending_codes WHERE email = $1 AND purpose = $2",
                     {email, purpose});
  if (r.empty()) return std::nullopt;
  return codeFromRow(r.rows[0]);
}

std::vector<PendingCode> AuthRepo::codesFor(const std::string& email) {
  auto r = db_.query(std::string("SELECT ") + kCodeColumns + " FROM pending_codes WHERE email = $1 ORDER BY purpose", {email});
  std::vector<PendingCode> out;
  for (const auto& row : r.rows) out.push_back(codeFromRow(row));
  return out;
}

void AuthRepo::countWrongTry(const std::string& email, const std::string& purpose) {
  db_.query("UPDATE pending_codes SET attempts = attempts + 1 WHERE email = $1 AND purpose = $2", {email, purpose});
}

bool AuthRepo::consumeCode(const std::string& email, const std::string& purpose, const std::string& codeHash) {
  auto r = db_.query("DELETE FROM pending_codes WHERE email = $1 AND purpose = $2 AND code_hash = $3",
                     {email, purpose, codeHash});
  return r.affected == 1;
}

void AuthRepo::putOAuthState(const OAuthState& s) {
  db_.query(
      "INSERT INTO oauth_states (nonce, poll_state, purpose, user_id, result_user_id, created_at) "
      "VALUES ($1, $2, $3, $4, NULL, $5)",
      {s.nonce, nullable(s.pollState), s.purpose, nullable(s.userId), s.createdAt});
}

std::optional<OAuthState> AuthRepo::oauthState(const std::string& nonce) {
  auto r = db_.query(
      "SELECT nonce, poll_state, purpose, user_id, result_user_id, created_at FROM oauth_states WHERE nonce = $1",
      {nonce});
  if (r.empty()) return std::nullopt;
  const auto& row = r.rows[0];
  return OAuthState{row.text(0), row[1], row.text(2), row[3], row[4], row.integer(5)};
}

void AuthRepo::completeOAuthState(const std::string& nonce, const std::string& userId) {
  db_.query("UPDATE oauth_states SET result_user_id = $2 WHERE nonce = $1", {nonce, userId});
}

std::optional<std::string> AuthRepo::takeCompletedSignIn(const std::string& pollState, std::int64_t notBefore) {
  auto r = db_.query(
      "DELETE FROM oauth_states WHERE poll_state = $1 AND purpose = 'signin' AND result_user_id IS NOT NULL "
      "AND created_at >= $2 RETURNING result_user_id",
      {pollState, notBefore});
  if (r.empty()) return std::nullopt;
  return r.rows[0].text(0);
}

void AuthRepo::purgeExpired(std::int64_t now, std::int64_t oauthMaxAgeMs) {
  db_.query("DELETE FROM pending_codes WHERE expires_at <= $1", {now});
  db_.query("DELETE FROM oauth_states WHERE created_at < $1", {now - oauthMaxAgeMs});
}

}  // namespace nodara::svc
