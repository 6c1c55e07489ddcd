import { Provider } from '@angular/core';
import { provideSessionCleanup } from '../../core/auth/session-cleanup';
import { CollectionRecordStore, WorkspaceStore } from '../workspaces';
import { PresenceHeartbeat } from './presence-heartbeat.service';
import { ProjectStore } from './project.store';

export { PresenceHeartbeat, HEARTBEAT_MS, PRESENCE_BACKOFF_MS } from './presence-heartbeat.service';
export { mergeProjects } from './project-merge';
export { PROJECT_RUNNER, type ProjectLogLine, type ProjectRunner } from './project-runner';
export { ProjectStore, workspaceOf, type TerminalPanelState } from './project.store';
export {
  SWEEPER_TAB_ID,
  describeUnsavedWork,
  guessStackFromName,
  newProjectId,
  projectPayload,
  type NewProjectInput,
  type Project,
  type ProjectEnvironment,
  type ProjectStatus,
} from './project.model';
export {
  AFTER_FULL_SYNC,
  PROFILE_SYNC,
  RELOAD_INVITATIONS,
  type ProfileSyncTarget,
} from './sync-seams';
export { SyncService, type ProfileToPush, type SyncStatus } from './sync.service';

/** Registers the logout clean-up of the workspace, project and collection stores. */
export function provideWorkspaceData(): Provider[] {
  return provideSessionCleanup(
    WorkspaceStore,
    ProjectStore,
    CollectionRecordStore,
    PresenceHeartbeat,
  );
}
