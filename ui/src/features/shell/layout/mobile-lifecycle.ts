import { DestroyRef, Injectable, inject } from '@angular/core';
import { AuthService } from '../../../core/auth/auth.service';
import { PlatformService } from '../../../core/native/platform.service';
import { SHELL_HOOKS } from '../shell-ports';

/** Catches up when a phone brings the app back or the network returns. */
@Injectable({ providedIn: 'root' })
export class MobileLifecycle {
  private readonly platform = inject(PlatformService);
  private readonly auth = inject(AuthService);
  private readonly hooks = inject(SHELL_HOOKS);
  private readonly destroyRef = inject(DestroyRef);
  private started = false;

  start(): void {
    if (this.started || typeof document === 'undefined') return;
    this.started = true;
    const onVisibility = () => {
      if (!this.platform.isMobile()) return;
      if (document.visibilityState === 'visible') {
        console.info('[MobileLifecycle] App resumed to foreground — catching up state');
        this.sync();
      } else {
        console.info('[MobileLifecycle] App moved to background');
      }
    };
    const onOnline = () => {
      console.info('[MobileLifecycle] Network connection restored — resyncing...');
      this.sync();
    };
    document.addEventListener('visibilitychange', onVisibility);
    window.addEventListener('online', onOnline);
    this.destroyRef.onDestroy(() => {
      document.removeEventListener('visibilitychange', onVisibility);
      window.removeEventListener('online', onOnline);
    });
  }

  private sync(): void {
    if (!this.auth.currentUser()) return;
    Promise.resolve(this.hooks.fullSync?.()).catch((e) =>
      console.error('[MobileLifecycle] sync failed', e),
    );
  }
}
