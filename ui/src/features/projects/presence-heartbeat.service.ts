import { DestroyRef, Injectable, inject, signal } from '@angular/core';
import { errorText } from '../../core/native/invoke-native';
import {
  CloudApi,
  DEFAULT_WORKSPACE_ID,
  EMPTY_WORKSPACE_ID,
  PresenceReport,
  WorkspaceStore,
  isOffline,
} from '../workspaces';
import { ProjectStore } from './project.store';

export const HEARTBEAT_MS = 30_000;
export const PRESENCE_BACKOFF_MS = 20_000;

/**
 * Every 30 s: refreshes the active workspace's git state while the window has focus, then
 * fetches who is present in that workspace and reports what this user is doing. A failed
 * presence call pauses both presence calls for 20 s.
 */
@Injectable({ providedIn: 'root' })
export class PresenceHeartbeat {
  private readonly api = inject(CloudApi);
  private readonly workspaces = inject(WorkspaceStore);
  private readonly projects = inject(ProjectStore);

  readonly presence = signal<unknown[]>([]);
  private timer: ReturnType<typeof setInterval> | null = null;
  private pausedUntil = 0;

  constructor() {
    inject(DestroyRef).onDestroy(() => this.stop());
  }

  start(): void {
    if (this.timer) return;
    this.timer = setInterval(() => void this.beat(), HEARTBEAT_MS);
  }

  /** Logout clean-up. */
  clear(): void {
    this.stop();
  }

  stop(): void {
    if (this.timer) clearInterval(this.timer);
    this.timer = null;
    this.pausedUntil = 0;
    this.presence.set([]);
  }

  /** What this user is doing: the first running project, else idle. */
  currentActivity(): PresenceReport {
    const running = this.projects.projects().find((p) => p.status === 'running');
    return running
      ? { activity: `Running ${running.stack}`, context: running.name }
      : { activity: 'Idle', context: 'Workspace' };
  }

  async beat(hasFocus = typeof document !== 'undefined' && document.hasFocus()): Promise<void> {
    if (hasFocus) void this.refreshActiveWorkspaceGit();
    await this.reportPresence();
  }

  refreshActiveWorkspaceGit(): Promise<void> {
    const activeId = this.workspaces.activeWorkspace().id;
    if (activeId === EMPTY_WORKSPACE_ID) return Promise.resolve();
    return this.projects.verifyWorkspaceGitStatuses(activeId);
  }

  /** Fetches the active workspace's presence and reports this user's; paused after a failure. */
  async reportPresence(): Promise<void> {
    if (Date.now() < this.pausedUntil) return;
    const activeId = this.workspaces.activeWorkspace().id;
    const known = activeId !== EMPTY_WORKSPACE_ID && activeId !== DEFAULT_WORKSPACE_ID;
    try {
      if (known) this.presence.set((await this.api.getPresence<unknown>(activeId)) ?? []);
      await this.api.reportPresence(this.currentActivity());
    } catch (e) {
      this.pausedUntil = Date.now() + PRESENCE_BACKOFF_MS;
      if (!isOffline(e)) console.warn('[Presence] Presence update failed:', errorText(e));
    }
  }
}
