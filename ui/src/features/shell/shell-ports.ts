import { InjectionToken, Signal, Type, signal } from '@angular/core';

/** The profile fields the frame and the settings read or write. */
export interface ShellProfile {
  name?: string;
  email?: string;
  avatarUrl?: string;
  globalRole?: string;
  suspensionStatus?: { isSuspended?: boolean; reason?: string; expiresAt?: string | number | Date };
  nativeLoginEmail?: string;
  hasNativePassword?: boolean;
  isNativeEmailVerified?: boolean;
  onboardingPreferences?: { showOnboarding?: boolean; hasCompletedTour?: boolean };
}

/** What the shell needs of the user profile store; the composition root binds it. */
export interface ShellProfileAccess {
  readonly profile: Signal<ShellProfile>;
  readonly isSuspended: Signal<boolean>;
  updateProfile(partial: Partial<ShellProfile>): void;
}

/** An in-memory profile, for tests and for a build without the profile store. */
export function memoryProfile(initial: ShellProfile = {}): ShellProfileAccess {
  const profile = signal<ShellProfile>(initial);
  const suspended = signal(false);
  return {
    profile: profile.asReadonly(),
    isSuspended: suspended.asReadonly(),
    updateProfile: (partial) => profile.update((p) => ({ ...p, ...partial })),
  };
}

export const SHELL_PROFILE = new InjectionToken<ShellProfileAccess>('SHELL_PROFILE', {
  providedIn: 'root',
  factory: () => memoryProfile(),
});

/**
 * Work the frame starts that belongs to subsystems built elsewhere (sync, collaboration lists,
 * update check, device key publication, presence, git refresh). Each member is optional: a
 * missing one is a step that does nothing yet.
 */
export interface ShellHooks {
  fullSync?(): Promise<unknown> | void;
  lastSuccessfulSync?(): number | null;
  loadCollaborationLists?(): Promise<unknown> | void;
  checkForUpdate?(): Promise<unknown> | void;
  loadDiscordStatus?(force?: boolean): Promise<unknown> | void;
  publishDeviceKey?(): Promise<unknown> | void;
  refreshActiveWorkspaceGit?(): Promise<unknown> | void;
  refreshAllGit?(): Promise<unknown> | void;
  reportPresence?(): Promise<unknown> | void;
  whatsNewStartupCheck?(version: string): void;
  /** Records the running version as seen (opening the patch notes). */
  markVersionSeen?(): void;
  /** The running version; "…" until known. */
  appVersion?: Signal<string>;
  /** Changes whenever the workspace list changes. */
  workspaceList?: Signal<readonly unknown[]>;
  /** Server "chat" events, "workspace_updated" and "workspace_discord_update". */
  onServerChat?(handler: (channelId: string | null) => void): () => void;
  onWorkspaceUpdated?(handler: () => void): () => void;
  onWorkspaceDiscordUpdate?(handler: (workspaceId: string) => void): () => void;
  /** Unread and pending counts of the collaboration hub, for the sidebar and the mobile bar. */
  collabCounts?: Signal<CollabCounts>;
}

export interface CollabCounts {
  contactRequests: number;
  invitations: number;
  directMessages: number;
  discordChannels: number;
  teamChannels: number;
}

export const NO_COLLAB_COUNTS: CollabCounts = {
  contactRequests: 0,
  invitations: 0,
  directMessages: 0,
  discordChannels: 0,
  teamChannels: 0,
};

export const SHELL_HOOKS = new InjectionToken<ShellHooks>('SHELL_HOOKS', {
  providedIn: 'root',
  factory: () => ({}),
});

/**
 * Components that other subsystems put into the frame. Each slot stays empty until its subsystem
 * registers a component.
 */
export interface ShellSlots {
  /** Full-screen overlay while an update installs. */
  updateOverlay?: Type<unknown>;
  /** The "new version available" banner. */
  updateBanner?: Type<unknown>;
  /** The terminal panel under the active view. */
  terminalPanel?: Type<unknown>;
  /** Application-level modals (workspace, project, feedback, what's new, profile, calls). */
  modals?: readonly Type<unknown>[];
  /** The project and workspace dialogs, hosted beside the main layout. */
  projectModals?: Type<unknown>;
  /** The workspace tree under the sidebar's main entries. */
  workspaceTree?: Type<unknown>;
  /** The AI provider keys dialog; it closes through a `close` or `closed` output. */
  aiSettingsModal?: Type<unknown>;
  /** Settings tab bodies owned elsewhere, by tab id ("general", "sweeper", "patch-notes"). */
  settingsTabs?: Readonly<Record<string, Type<unknown>>>;
}

export const SHELL_SLOTS = new InjectionToken<ShellSlots>('SHELL_SLOTS', {
  providedIn: 'root',
  factory: () => ({}),
});
