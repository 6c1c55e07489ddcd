-- Session revocation, per-request pending codes, and the sign-in confirmation step.

-- Bumped whenever every session of the account must end (tokens carry the version they were issued under).
ALTER TABLE users ADD COLUMN token_version INTEGER NOT NULL DEFAULT 0;
-- Whether GitHub's API answered for this account with the token of its last sign-in or link.
ALTER TABLE users ADD COLUMN github_api_ok INTEGER NOT NULL DEFAULT 0;

-- One row per request (a second registration of the same address does not replace the first);
-- pending codes live minutes, so the old table is dropped rather than copied.
DROP TABLE codes;
CREATE TABLE pending_codes (
  id {{serial_pk}},
  email TEXT NOT NULL,
  purpose TEXT NOT NULL,
  user_id TEXT,
  code_hash TEXT NOT NULL,
  payload TEXT,
  display_name TEXT,
  expires_at BIGINT NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  sent_at BIGINT NOT NULL
);
CREATE INDEX pending_codes_email ON pending_codes (email, purpose, id);

-- A browser sign-in waits for the person to confirm it on the service's own page.
ALTER TABLE oauth_states ADD COLUMN identity TEXT;
ALTER TABLE oauth_states ADD COLUMN confirm_hash TEXT;
CREATE INDEX oauth_states_confirm ON oauth_states (confirm_hash);

-- Events for a set of users (a workspace's members): the event's audience is '@recipients'
-- and its users are listed here.
CREATE TABLE event_recipients (
  event_id BIGINT NOT NULL,
  user_id TEXT NOT NULL,
  PRIMARY KEY (user_id, event_id)
);
CREATE INDEX event_recipients_event ON event_recipients (event_id);
