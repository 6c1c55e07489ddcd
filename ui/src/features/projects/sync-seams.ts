import { InjectionToken } from '@angular/core';

/** The profile store's side of the full sync and of profile pushes. */
export interface ProfileSyncTarget {
  awaitHydration(): Promise<void>;
  syncWithCloud(serverProfile: unknown): void;
}

export const PROFILE_SYNC = new InjectionToken<ProfileSyncTarget>('PROFILE_SYNC');

/**
 * Work other features start, without waiting, after every successful full sync (contacts and
 * pending invitations, the feedback queue).
 */
export const AFTER_FULL_SYNC = new InjectionToken<readonly (() => void)[]>('AFTER_FULL_SYNC');

/** Reloads the user's pending workspace invitations. */
export const RELOAD_INVITATIONS = new InjectionToken<() => void>('RELOAD_INVITATIONS');
