import {
  DestroyRef,
  EnvironmentProviders,
  Provider,
  inject,
  provideEnvironmentInitializer,
} from '@angular/core';
import { provideSessionCleanup } from '../../core/auth/session-cleanup';
import { UserProfileStore } from '../profile';
import { UpdateService } from '../updates';
import { CollectionRecordStore, WorkspaceStore } from '../workspaces';
import { PresenceHeartbeat } from './presence-heartbeat.service';
import { ProjectStore } from './project.store';
import { PROFILE_SYNC } from './sync-seams';
import { SyncService } from './sync.service';

export { AUTOMATION_FLAG, automationArmed, provideAutomationHook } from './automation-hook';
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

/**
 * The data layer's part of the composition root: the logout clean-up of its stores, the profile
 * store as the full sync's profile target, and the invitation events of the update service's
 * stream, which the sync service answers.
 */
export function provideWorkspaceData(): (Provider | EnvironmentProviders)[] {
  return [
    ...provideSessionCleanup(
      WorkspaceStore,
      ProjectStore,
      CollectionRecordStore,
      PresenceHeartbeat,
    ),
    { provide: PROFILE_SYNC, useExisting: UserProfileStore },
    provideEnvironmentInitializer(() => {
      const updates = inject(UpdateService);
      const sync = inject(SyncService);
      const subscriptions = (
        [
          ['workspace_invitation_received', updates.invitationReceivedEvents$],
          ['workspace_invitation_accepted', updates.invitationAcceptedEvents$],
          ['workspace_invitation_cancelled', updates.invitationCancelledEvents$],
          ['workspace_invitations_changed', updates.invitationsChangedEvents$],
        ] as const
      ).map(([name, events]) =>
        events.subscribe((payload) => sync.handleInvitationEvent(name, payload)),
      );
      inject(DestroyRef).onDestroy(() => subscriptions.forEach((s) => s.unsubscribe()));
    }),
  ];
}

/**
 * The frame's sync, git-refresh and presence steps (merged into the shell's hooks by the
 * composition root); call in an injection context.
 */
export function workspaceHooks() {
  const sync = inject(SyncService);
  const projects = inject(ProjectStore);
  const heartbeat = inject(PresenceHeartbeat);
  const workspaces = inject(WorkspaceStore);
  return {
    fullSync: () => sync.fetchAndSync(),
    lastSuccessfulSync: () => sync.lastSyncAt(),
    refreshActiveWorkspaceGit: () => heartbeat.refreshActiveWorkspaceGit(),
    refreshAllGit: () => projects.verifyAllGitStatuses(),
    reportPresence: () => heartbeat.reportPresence(),
    workspaceList: workspaces.workspaces,
  };
}
