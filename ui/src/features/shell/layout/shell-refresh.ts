import { DestroyRef, Injectable, NgZone, inject } from '@angular/core';
import { AuthService } from '../../../core/auth/auth.service';
import { errorText } from '../../../core/native/invoke-native';
import { SHELL_HOOKS } from '../shell-ports';

export const REFRESH_INTERVAL_MS = 30_000;
export const PRESENCE_BACKOFF_MS = 20_000;
export const FOCUS_DEBOUNCE_MS = 300;
export const FOCUS_MIN_GAP_MS = 45_000;
export const FOCUS_SYNC_DELAY_MS = 800;

/** A failure that only says the service cannot be reached right now. */
function isUnreachable(e: unknown): boolean {
  const status = (e as { status?: unknown })?.status;
  return status === 522 || status === 504 || status === 0;
}

/** The frame's timers: git and presence every 30 s, and a catch-up when the window gets focus. */
@Injectable({ providedIn: 'root' })
export class ShellRefresh {
  private readonly auth = inject(AuthService);
  private readonly hooks = inject(SHELL_HOOKS);
  private readonly zone = inject(NgZone);
  private readonly destroyRef = inject(DestroyRef);
  private started = false;
  private presencePausedUntil = 0;
  private lastFocusRun = Number.NEGATIVE_INFINITY;

  start(): void {
    if (this.started || typeof window === 'undefined') return;
    this.started = true;
    this.zone.runOutsideAngular(() => {
      const timer = setInterval(() => void this.tick(), REFRESH_INTERVAL_MS);
      let debounce: ReturnType<typeof setTimeout> | undefined;
      const onFocus = () => {
        clearTimeout(debounce);
        debounce = setTimeout(() => void this.onFocus(), FOCUS_DEBOUNCE_MS);
      };
      window.addEventListener('focus', onFocus);
      this.destroyRef.onDestroy(() => {
        clearInterval(timer);
        clearTimeout(debounce);
        window.removeEventListener('focus', onFocus);
      });
    });
  }

  private run(what: string, step: (() => unknown) | undefined): Promise<void> {
    if (!step) return Promise.resolve();
    return Promise.resolve()
      .then(step)
      .then(
        () => undefined,
        (e) => console.error(`[AppComponent] ${what} failed`, errorText(e)),
      );
  }

  async tick(): Promise<void> {
    if (!this.auth.currentUser()) return;
    if (document.hasFocus()) await this.run('git refresh', this.hooks.refreshActiveWorkspaceGit);
    if (Date.now() < this.presencePausedUntil || !this.hooks.reportPresence) return;
    try {
      await this.hooks.reportPresence();
    } catch (e) {
      this.presencePausedUntil = Date.now() + PRESENCE_BACKOFF_MS;
      if (!isUnreachable(e)) console.error('[AppComponent] presence failed', errorText(e));
    }
  }

  async onFocus(): Promise<void> {
    if (!this.auth.currentUser()) return;
    const now = Date.now();
    if (now - this.lastFocusRun < FOCUS_MIN_GAP_MS) return;
    this.lastFocusRun = now;
    void this.run('git refresh', this.hooks.refreshActiveWorkspaceGit);
    const last = this.hooks.lastSuccessfulSync?.() ?? null;
    if (last !== null && now - last < FOCUS_MIN_GAP_MS) return;
    await new Promise((r) => setTimeout(r, FOCUS_SYNC_DELAY_MS));
    if (!document.hasFocus() || !this.auth.currentUser()) return;
    console.info('[AppComponent] Window focused — triggering smart sync');
    void this.run('sync', this.hooks.fullSync);
    void this.run('Discord status', () => this.hooks.loadDiscordStatus?.(true));
  }
}
