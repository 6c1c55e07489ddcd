-- Workspaces, their members, projects and API-client collections; invitations, presence and the
-- GitHub access token kept for the repository list.
--
-- Records carry client-made ids. Shared fields live in `data` as a JSON object the service has
-- checked field by field. A deleted workspace, project or collection stays as a tombstone
-- (is_deleted = 1, data emptied) so every member's devices learn of the deletion at their next
-- sync; tombstones are purged 180 days after deletion. Member rows of a deleted workspace stay
-- with it, so its former members keep seeing the tombstone.
CREATE TABLE workspaces (
  id TEXT PRIMARY KEY,
  owner_id TEXT NOT NULL,
  data TEXT NOT NULL DEFAULT '{}',
  is_shared INTEGER NOT NULL DEFAULT 0,
  is_deleted INTEGER NOT NULL DEFAULT 0,
  deleted_at BIGINT,
  updated_at BIGINT NOT NULL
);
CREATE INDEX workspaces_deleted ON workspaces (is_deleted, deleted_at);

-- role: 'Owner', 'Admin' or 'Member'; position: this member's place for the workspace in the sidebar.
CREATE TABLE workspace_members (
  workspace_id TEXT NOT NULL,
  user_id TEXT NOT NULL,
  role TEXT NOT NULL,
  position BIGINT NOT NULL DEFAULT 0,
  joined_at BIGINT NOT NULL,
  PRIMARY KEY (workspace_id, user_id)
);
CREATE INDEX workspace_members_user ON workspace_members (user_id, workspace_id);

-- position: the order the creator gave; a member who reorders gets a row in project_positions.
CREATE TABLE projects (
  id TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL,
  data TEXT NOT NULL DEFAULT '{}',
  position BIGINT NOT NULL DEFAULT 0,
  is_deleted INTEGER NOT NULL DEFAULT 0,
  deleted_at BIGINT,
  updated_at BIGINT NOT NULL
);
CREATE INDEX projects_workspace ON projects (workspace_id);
CREATE INDEX projects_deleted ON projects (is_deleted, deleted_at);

CREATE TABLE project_positions (
  user_id TEXT NOT NULL,
  project_id TEXT NOT NULL,
  position BIGINT NOT NULL,
  PRIMARY KEY (user_id, project_id)
);
CREATE INDEX project_positions_project ON project_positions (project_id);

-- A project that left a workspace (moved or its workspace changed): members of the old workspace who
-- cannot see it in the new one get a tombstone for it.
CREATE TABLE project_departures (
  project_id TEXT NOT NULL,
  workspace_id TEXT NOT NULL,
  departed_at BIGINT NOT NULL,
  PRIMARY KEY (workspace_id, project_id)
);

CREATE TABLE collections (
  id TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL,
  data TEXT NOT NULL DEFAULT '{}',
  is_deleted INTEGER NOT NULL DEFAULT 0,
  deleted_at BIGINT,
  updated_at BIGINT NOT NULL
);
CREATE INDEX collections_workspace ON collections (workspace_id);
CREATE INDEX collections_deleted ON collections (is_deleted, deleted_at);

-- Invite codes are credentials: only their hash is kept.
CREATE TABLE workspace_invite_codes (
  code_hash TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL,
  created_by TEXT NOT NULL,
  role TEXT NOT NULL,
  expires_at BIGINT NOT NULL
);
CREATE INDEX workspace_invite_codes_workspace ON workspace_invite_codes (workspace_id);

-- Invitations of one named user, waiting for that user's answer.
CREATE TABLE workspace_invitations (
  id TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL,
  inviter_id TEXT NOT NULL,
  invitee_id TEXT NOT NULL,
  role TEXT NOT NULL,
  created_at BIGINT NOT NULL
);
CREATE UNIQUE INDEX workspace_invitations_pair ON workspace_invitations (workspace_id, invitee_id);
CREATE INDEX workspace_invitations_invitee ON workspace_invitations (invitee_id);

-- The latest activity each user reported; older than a few heartbeats counts as absent.
CREATE TABLE presence (
  user_id TEXT PRIMARY KEY,
  activity TEXT NOT NULL,
  context TEXT NOT NULL,
  updated_at BIGINT NOT NULL
);

-- The GitHub access token of the user's last GitHub sign-in or link, sealed with the service's key.
CREATE TABLE github_tokens (
  user_id TEXT PRIMARY KEY,
  sealed TEXT NOT NULL,
  updated_at BIGINT NOT NULL
);
