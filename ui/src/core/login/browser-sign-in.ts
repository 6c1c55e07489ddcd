import { HttpClient, HttpErrorResponse } from '@angular/common/http';
import { Injectable, inject, signal } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { ApiConfigService } from '../api/api-config.service';
import { AuthService } from '../auth/auth.service';
import { errorText } from '../native/invoke-native';
import { NativeService } from '../native/native.service';

export const POLL_INTERVAL_MS = 2000;
export const POLL_LIMIT_MS = 300000;

/**
 * Sign-in through a provider in the system browser, completed by polling for the token (or by
 * the deep link, through `AuthService`). Pressing again restarts it; leaving the login page or
 * logging out abandons it.
 */
@Injectable({ providedIn: 'root' })
export class BrowserSignIn {
  private readonly http = inject(HttpClient);
  private readonly config = inject(ApiConfigService);
  private readonly auth = inject(AuthService);
  private readonly native = inject(NativeService);

  /** The provider whose sign-in is pending, or null. */
  readonly loadingProvider = signal<string | null>(null);
  /** The id `AuthService` gave the sign-in started here, while it is pending. */
  private current: number | null = null;

  start(provider: string): void {
    const state = crypto.randomUUID();
    let id = 0;
    const stop = () => {
      clearInterval(interval);
      clearTimeout(limit);
      if (this.current === id) {
        this.current = null;
        this.loadingProvider.set(null);
      }
    };
    // Abandons any earlier sign-in (its stop clears its own loading mark) before marking this one.
    id = this.auth.beginBrowserSignIn(stop);
    this.current = id;
    this.loadingProvider.set(provider);

    const base = this.config.activeApiUrl();
    this.native
      .openInBrowser(`${base}/api/auth/${provider}?state=${state}`)
      .catch((e) => console.error('[LoginComponent] Could not open the browser:', errorText(e)));

    let inFlight = false;
    const interval = setInterval(async () => {
      if (inFlight) return;
      inFlight = true;
      try {
        const answer = await firstValueFrom(
          this.http.get<{ token?: string }>(
            `${this.config.activeApiUrl()}/api/auth/token?state=${state}&_t=${Date.now()}`,
          ),
        );
        // Ignored when this sign-in was cancelled or completed while the request was out.
        if (answer?.token) await this.auth.completeBrowserSignIn(id, answer.token);
      } catch (e) {
        if (!(e instanceof HttpErrorResponse && e.status === 404)) {
          console.error('[LoginComponent] Polling error:', errorText(e));
        }
      } finally {
        inFlight = false;
      }
    }, POLL_INTERVAL_MS);
    const limit = setTimeout(() => {
      if (this.current !== id) return;
      this.auth.cancelBrowserSignIn(id);
      console.warn('[LoginComponent] OAuth polling timed out');
    }, POLL_LIMIT_MS);
  }

  /** Abandons the sign-in started here, if it is still pending. */
  cancel(): void {
    if (this.current !== null) this.auth.cancelBrowserSignIn(this.current);
  }
}
