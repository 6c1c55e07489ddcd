import { Provider, Signal, inject } from '@angular/core';
import { AiSettingsModalComponent } from '../features/ai';
// The slot alone, not the feature's index: the API client itself stays a deferred chunk.
import { PendingCurlImport } from '../features/api-client/services/pending-curl-import';
import { UserProfile, UserProfileStore, provideUserProfile } from '../features/profile';
import { ProjectModalsHost, WorkspaceTree } from '../features/project-views';
import { ProjectStore, SyncService } from '../features/projects';
import { TerminalPanel } from '../features/runner';
import {
  DEEP_LINK_TARGETS,
  DeepLinkTargets,
  SHELL_PROFILE,
  SHELL_SLOTS,
  ShellProfile,
  ShellProfileAccess,
} from '../features/shell';
import { BETA_CHANNEL, UPDATE_SLOTS, betaChannelOver } from '../features/updates';
import { WorkspaceStore } from '../features/workspaces';

/** The frame's view of the profile store and the components other features put into it. */
export const shellBindings: Provider[] = [
  ...provideUserProfile(),
  {
    provide: SHELL_PROFILE,
    useFactory: (): ShellProfileAccess => {
      const store = inject(UserProfileStore);
      return {
        profile: store.profile as Signal<ShellProfile>,
        isSuspended: store.isSuspended,
        updateProfile: (partial) => store.updateProfile(partial as Partial<UserProfile>),
      };
    },
  },
  // The beta switch sends the profile to the service as soon as it is flipped.
  {
    provide: BETA_CHANNEL,
    useFactory: () => {
      const sync = inject(SyncService);
      return betaChannelOver(inject(UserProfileStore), (p) => sync.pushUserProfile(p));
    },
  },
  // What "nodara://" links open, run and stop: the signed-in user's workspaces and projects.
  {
    provide: DEEP_LINK_TARGETS,
    useFactory: (): DeepLinkTargets => {
      const projects = inject(ProjectStore);
      const workspaces = inject(WorkspaceStore);
      const curlImport = inject(PendingCurlImport);
      return {
        projects: () => projects.projects(),
        workspaceExists: (id) => !!workspaces.get(id),
        setActiveWorkspace: (id) => workspaces.setActive(id),
        runProject: (p) => projects.runProject(p.id),
        stopProject: (p) => projects.stopProject(p.id),
        importCurl: (curl) => curlImport.set(curl),
      };
    },
  },
  {
    provide: SHELL_SLOTS,
    useValue: {
      ...UPDATE_SLOTS,
      aiSettingsModal: AiSettingsModalComponent,
      projectModals: ProjectModalsHost,
      terminalPanel: TerminalPanel,
      workspaceTree: WorkspaceTree,
    },
  },
];
