import { HttpClient, HttpErrorResponse } from '@angular/common/http';
import { Injectable, inject, signal } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { ApiConfigService } from '../api/api-config.service';
import { AuthService } from '../auth/auth.service';
import { errorText } from '../native/invoke-native';
import { NativeService } from '../native/native.service';

export const POLL_INTERVAL_MS = 2000;
export const POLL_LIMIT_MS = 300000;

const CODE_ALPHABET = 'ABCDEFGHJKLMNPQRSTUVWXYZ23456789';

/**
 * The short code the service's confirmation page shows for a sign-in state: the first eight
 * bytes of the state's SHA-256, each picking a letter, shown "XXXX-XXXX". The person compares
 * the two before approving, so a sign-in someone else started cannot be approved by mistake.
 */
export async function signInCode(state: string): Promise<string> {
  const digest = new Uint8Array(
    await crypto.subtle.digest('SHA-256', new TextEncoder().encode(state)),
  );
  const letters = Array.from(digest.subarray(0, 8), (byte) => CODE_ALPHABET[byte % 32]);
  return `${letters.slice(0, 4).join('')}-${letters.slice(4).join('')}`;
}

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
  /** The code the service's confirmation page must show for the pending sign-in, or null. */
  readonly code = signal<string | null>(null);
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
        this.code.set(null);
      }
    };
    // Abandons any earlier sign-in (its stop clears its own loading mark) before marking this one.
    id = this.auth.beginBrowserSignIn(stop);
    this.current = id;
    this.loadingProvider.set(provider);
    this.code.set(null);
    signInCode(state)
      .then((code) => {
        if (this.current === id) this.code.set(code);
      })
      .catch((e) =>
        console.error('[LoginComponent] Could not derive the sign-in code:', errorText(e)),
      );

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
