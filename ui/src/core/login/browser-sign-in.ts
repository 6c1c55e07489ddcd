import { HttpClient, HttpErrorResponse } from '@angular/common/http';
import { Injectable, inject, signal } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { ApiConfigService } from '../api/api-config.service';
import { AuthService } from '../auth/auth.service';
import { errorText } from '../native/invoke-native';
import { NativeService } from '../native/native.service';

export const POLL_INTERVAL_MS = 2000;
export const POLL_LIMIT_MS = 300000;

/** Sign-in through a provider in the system browser, completed by polling for the token. */
@Injectable({ providedIn: 'root' })
export class BrowserSignIn {
  private readonly http = inject(HttpClient);
  private readonly config = inject(ApiConfigService);
  private readonly auth = inject(AuthService);
  private readonly native = inject(NativeService);
  private stop: (() => void) | null = null;

  /** The provider whose sign-in is pending, or null. */
  readonly loadingProvider = signal<string | null>(null);

  start(provider: string): void {
    this.cancel();
    const state = crypto.randomUUID();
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
        if (answer?.token && this.stop === finish) {
          finish();
          this.loadingProvider.set(null);
          await this.auth.handleOAuthCallback(answer.token);
        }
      } catch (e) {
        if (!(e instanceof HttpErrorResponse && e.status === 404)) {
          console.error('[LoginComponent] Polling error:', errorText(e));
        }
      } finally {
        inFlight = false;
      }
    }, POLL_INTERVAL_MS);
    const limit = setTimeout(() => {
      finish();
      if (this.loadingProvider() === provider) {
        this.loadingProvider.set(null);
        console.warn('[LoginComponent] OAuth polling timed out');
      }
    }, POLL_LIMIT_MS);
    const finish = () => {
      clearInterval(interval);
      clearTimeout(limit);
      if (this.stop === finish) this.stop = null;
    };
    this.stop = finish;
  }

  cancel(): void {
    this.stop?.();
    this.loadingProvider.set(null);
  }
}
