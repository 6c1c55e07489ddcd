-- Accounts, mailed codes, stream tickets, sign-in states and stored events.
CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE users (
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL DEFAULT '',
  name TEXT NOT NULL DEFAULT '',
  avatar_url TEXT NOT NULL DEFAULT '',
  provider TEXT NOT NULL DEFAULT 'local',
  global_role TEXT NOT NULL DEFAULT 'user',
  login_email TEXT UNIQUE,
  password_hash TEXT,
  login_email_verified INTEGER NOT NULL DEFAULT 0,
  github_id TEXT UNIQUE,
  github_login TEXT,
  github_scopes TEXT,
  headline TEXT NOT NULL DEFAULT '',
  readme_content TEXT,
  links_json TEXT NOT NULL DEFAULT '{}',
  is_beta_tester INTEGER NOT NULL DEFAULT 0,
  alias TEXT NOT NULL DEFAULT '',
  show_contacts_publicly INTEGER NOT NULL DEFAULT 0,
  is_suspended INTEGER NOT NULL DEFAULT 0,
  suspension_reason TEXT NOT NULL DEFAULT '',
  suspension_expires_at BIGINT,
  public_key TEXT,
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL
);
CREATE TABLE codes (
  email TEXT NOT NULL,
  purpose TEXT NOT NULL,
  user_id TEXT,
  code_hash TEXT NOT NULL,
  payload TEXT,
  expires_at BIGINT NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  sent_at BIGINT NOT NULL,
  PRIMARY KEY (email, purpose)
);
CREATE TABLE stream_tickets (
  ticket_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL,
  expires_at BIGINT NOT NULL
);
CREATE TABLE oauth_states (
  nonce TEXT PRIMARY KEY,
  poll_state TEXT,
  purpose TEXT NOT NULL,
  user_id TEXT,
  result_user_id TEXT,
  created_at BIGINT NOT NULL
);
CREATE INDEX oauth_states_poll ON oauth_states (poll_state);
CREATE TABLE events (
  id {{serial_pk}},
  name TEXT NOT NULL,
  data TEXT NOT NULL,
  audience TEXT,
  created_at BIGINT NOT NULL
);
CREATE INDEX events_audience ON events (audience, id);
