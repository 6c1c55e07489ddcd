export {
  CloudApi,
  isOffline,
  statusOf,
  type GithubRepo,
  type PresenceReport,
  type ServerWorkspaceEntry,
  type WorkspaceMember,
} from './cloud-api';
export { CollectionRecordStore, settleDelete } from './collection-records.store';
export { mergeCollections, type CollectionRecord } from './collection.model';
export { formatLastSync } from './last-sync-label';
export { logSingleCall } from './single-call-log';
export { STORE_WRITE_SPACING_MS, Serialized, UserScopedState } from './user-scoped-state';
export { mergeWorkspaces } from './workspace-merge';
export {
  DEFAULT_WORKSPACE_ID,
  EMPTY_WORKSPACE_ID,
  hasPendingOrder,
  mainWorkspaceId,
  moveAndRenumber,
  orderOf,
  sortByOrder,
  workspacePayload,
  type Workspace,
  type WorkspacePayload,
  type WorkspaceRole,
} from './workspace.model';
export { WorkspaceStore, type WorkspaceRemoval } from './workspace.store';
