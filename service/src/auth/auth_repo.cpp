/*
 * Stores pending_codes, one row per mailed code request, and oauth_states, one row per browser
 * sign-in keyed by a nonce. A state moves from inserted, to holding a sealed identity and confirm
 * hash, to claimed with the hash cleared, to completed with a result user. The poller then takes
 * and deletes it. Conditional updates and deletes report success by affected row count, so a step
 * tried twice succeeds once.
 */
#include "auth/auth_repo.hpp"

#include <algorithm>

namespace nodara::svc {
namespace {

// Columns are read by index in kCodeColumns order, and the nullable ones land in optionals.
PendingCode codeFromRow(const Row& r) {
  PendingCode c;
  c.id = r.integer(0);
  c.email = r.text(1);
  c.purpose = r.text(2);
  c.userId = r[3];
  c.codeHash = r.text(4);
  c.payload = r[5];
  c.displayName = r[6];
  c.expiresAt = r.integer(7);
  c.attempts = static_cast<int>(r.integer(8));
  c.sentAt = r.integer(9);
  return c;
}

const char* kCodeColumns = "id, email, purpose, user_id, code_hash, payload, display_name, expires_at, attempts, sent_at";

}  // namespace

void AuthRepo::addCode(const PendingCode& c) {
  // A new row always starts with no wrong attempts.
  db_.query(
      "INSERT INTO pending_codes (email, purpose, user_id, code_hash, payload, display_name, expires_at, attempts, "
      "sent_at) VALUES ($1, $2, $3, $4, $5, $6, $7, 0, $8)",
      {c.email, c.purpose, nullable(c.userId), c.codeHash, nullable(c.payload), nullable(c.displayName), c.expiresAt,
       c.sentAt});
}

void AuthRepo::renewCode(std::int64_t id, const std::string& codeHash, std::int64_t expiresAt, std::int64_t sentAt) {
  // Resetting attempts gives the renewed code a fresh count of tries.
  db_.query("UPDATE pending_codes SET code_hash = $2, expires_at = $3, sent_at = $4, attempts = 0 WHERE id = $1",
            {id, codeHash, expiresAt, sentAt});
}

std::vector<PendingCode> AuthRepo::codesFor(const std::string& email, const std::vector<std::string>& purposes) {
  // Rows come newest first by id, so front() is the latest request. Purposes are filtered here, so
  // an empty list gives no rows.
  auto r = db_.query(std::string("SELECT ") + kCodeColumns + " FROM pending_codes WHERE email = $1 ORDER BY id DESC",
                     {email});
  std::vector<PendingCode> out;
  for (const auto& row : r.rows) {
    auto c = codeFromRow(row);
    if (std::find(purposes.begin(), purposes.end(), c.purpose) != purposes.end()) out.push_back(std::move(c));
  }
  return out;
}

void AuthRepo::countWrongTry(std::int64_t id) {
  db_.query("UPDATE pending_codes SET attempts = attempts + 1 WHERE id = $1", {id});
}

bool AuthRepo::consumeCode(std::int64_t id, const std::string& codeHash, std::int64_t now, int maxTries) {
  // The delete matches only while the code is unchanged, unexpired and under the try limit, so a
  // code renewed or ended since it was read is not spent. An affected count of 1 means this caller
  // spent it.
  auto r = db_.query(
      "DELETE FROM pending_codes WHERE id = $1 AND code_hash = $2 AND expires_at > $3 AND attempts < $4",
      {id, codeHash, now, std::int64_t{maxTries}});
  return r.affected == 1;
}

void AuthRepo::dropRegistrations(const std::string& email) {
  db_.query("DELETE FROM pending_codes WHERE email = $1 AND purpose = 'registration'", {email});
}

void AuthRepo::putOAuthState(const OAuthState& s) {
  db_.query(
      "INSERT INTO oauth_states (nonce, poll_state, purpose, user_id, result_user_id, created_at) "
      "VALUES ($1, $2, $3, $4, NULL, $5)",
      {s.nonce, nullable(s.pollState), s.purpose, nullable(s.userId), s.createdAt});
}

namespace {
const char* kStateColumns = "nonce, poll_state, purpose, user_id, result_user_id, created_at, identity";
OAuthState stateFromRow(const Row& row) {
  // Fields follow kStateColumns order.
  return OAuthState{row.text(0), row[1], row.text(2), row[3], row[4], row.integer(5), row[6]};
}
}  // namespace

std::optional<OAuthState> AuthRepo::oauthState(const std::string& nonce) {
  auto r = db_.query(std::string("SELECT ") + kStateColumns + " FROM oauth_states WHERE nonce = $1", {nonce});
  if (r.empty()) return std::nullopt;
  return stateFromRow(r.rows[0]);
}

bool AuthRepo::holdForConfirmation(const std::string& nonce, const std::string& sealedIdentity,
                                   const std::string& confirmHash) {
  // Only a fresh state is changed: one already holding an identity, a confirmation or a result is
  // left alone, so the hold for a nonce takes effect once.
  auto r = db_.query(
      "UPDATE oauth_states SET identity = $2, confirm_hash = $3 "
      "WHERE nonce = $1 AND identity IS NULL AND confirm_hash IS NULL AND result_user_id IS NULL",
      {nonce, sealedIdentity, confirmHash});
  return r.affected == 1;
}

std::optional<OAuthState> AuthRepo::claimConfirmation(const std::string& confirmHash) {
  // Clearing the hash is the claim: a second confirmation (a double click, a replay) finds nothing.
  auto r = db_.query(
      std::string("UPDATE oauth_states SET confirm_hash = NULL WHERE confirm_hash = $1 AND identity IS NOT NULL "
                  "AND result_user_id IS NULL RETURNING ") +
          kStateColumns,
      {confirmHash});
  if (r.empty()) return std::nullopt;
  return stateFromRow(r.rows[0]);
}

void AuthRepo::dropOAuthState(const std::string& nonce) {
  db_.query("DELETE FROM oauth_states WHERE nonce = $1", {nonce});
}

void AuthRepo::completeOAuthState(const std::string& nonce, const std::string& userId) {
  // The held identity is no longer needed once the sign-in has an account.
  db_.query("UPDATE oauth_states SET result_user_id = $2, identity = NULL WHERE nonce = $1", {nonce, userId});
}

std::optional<std::string> AuthRepo::takeCompletedSignIn(const std::string& pollState, std::int64_t notBefore) {
  // Deleting while reading hands a result to one poller only, and states created before notBefore
  // are not returned.
  auto r = db_.query(
      "DELETE FROM oauth_states WHERE poll_state = $1 AND purpose = 'signin' AND result_user_id IS NOT NULL "
      "AND created_at >= $2 RETURNING result_user_id",
      {pollState, notBefore});
  if (r.empty()) return std::nullopt;
  return r.rows[0].text(0);
}

void AuthRepo::purgeExpired(std::int64_t now, std::int64_t oauthMaxAgeMs, std::int64_t registrationMaxAgeMs) {
  // Other codes go at expiry. An expired registration stays until its last mail is older than the
  // limit, so it can still be resent or found at sign-in.
  db_.query(
      "DELETE FROM pending_codes WHERE (purpose <> 'registration' AND expires_at <= $1) "
      "OR (purpose = 'registration' AND expires_at <= $1 AND sent_at < $2)",
      {now, now - registrationMaxAgeMs});
  // States go by creation time alone, whatever step they reached.
  db_.query("DELETE FROM oauth_states WHERE created_at < $1", {now - oauthMaxAgeMs});
}

}  // namespace nodara::svc
