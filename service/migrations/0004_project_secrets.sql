-- A project's team secrets. The service never sees a value: each member's copy is an envelope
-- the uploading device made with that member's public key, stored exactly as sent.
-- uploader_id: who first stored the key name; only they or the workspace's Owner or Admin may
-- replace it, since the runner injects these values into every member's processes.
CREATE TABLE project_secrets (
  project_id TEXT NOT NULL,
  key_name TEXT NOT NULL,
  uploader_id TEXT NOT NULL,
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL,
  PRIMARY KEY (project_id, key_name)
);

-- One envelope per member. A member reads only envelopes stored since they (last) joined the
-- workspace, so leaving loses them all, also after joining again; the rows of former members go.
CREATE TABLE project_secret_envelopes (
  project_id TEXT NOT NULL,
  key_name TEXT NOT NULL,
  user_id TEXT NOT NULL,
  payload TEXT NOT NULL,
  stored_at BIGINT NOT NULL,
  PRIMARY KEY (project_id, key_name, user_id)
);
CREATE INDEX project_secret_envelopes_user ON project_secret_envelopes (user_id, project_id);
