import { HttpClient } from '@angular/common/http';
import { Injectable, Injector, computed, inject, signal } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { ApiConfigService } from '../api/api-config.service';
import { errorText } from '../native/invoke-native';
import { StorageBridge } from '../storage/storage-bridge';
import { SESSION_CLEANUP } from './session-cleanup';
import { SESSION_STORE, SessionTokenStore, USER_KEY } from './session-token-store';
import { SessionUser, sessionUserFromToken } from './session-user';

export type ResendType = 'registration' | 'reset_password' | 'link_native' | 'update_email';

/** Where an older version kept the session token in browser storage. */
const LEGACY_BROWSER_TOKEN_KEY = 'nodara_jwt';
/** A credential store or clean-up waiting on a prompt must not keep the user signed in on screen. */
const LOGOUT_STEP_LIMIT_MS = 3000;

function withinLimit(work: Promise<unknown>): Promise<unknown> {
  return Promise.race([work, new Promise((r) => setTimeout(r, LOGOUT_STEP_LIMIT_MS))]);
}

/** A browser sign-in this app started and has not finished yet. */
interface PendingSignIn {
  id: number;
  /** Stops whatever waits for the sign-in (the polling) once it ended one way or another. */
  stop: () => void;
}

interface TokenAnswer {
  token: string;
}

/** Who the user is: accounts, the session token and the session user. */
@Injectable({ providedIn: 'root' })
export class AuthService {
  private readonly http = inject(HttpClient);
  private readonly config = inject(ApiConfigService);
  private readonly store = inject(StorageBridge).open(SESSION_STORE);
  private readonly tokens = inject(SessionTokenStore);
  private readonly injector = inject(Injector);
  private pendingSignIn: PendingSignIn | null = null;
  private nextSignInId = 1;
  /** In-memory copy so that requests do not reach the credential store each time. */
  private cachedToken: string | null | undefined;

  readonly currentUser = signal<SessionUser | null>(null);
  readonly isBooting = signal(true);
  readonly isAuthenticated = computed(() => !this.isBooting() && this.currentUser() !== null);

  /** Set by the shell; runs after every completed login and after a restored session. */
  onLoginSuccess: (() => void) | null = null;

  constructor() {
    // The saved user is asked for at once (the answer crosses the bridge while the app boots);
    // it is taken one tick later, so that the shell can install its login-success hook first.
    const saved = this.store.get<SessionUser>(USER_KEY);
    saved.catch(() => undefined);
    setTimeout(() => void this.restoreSession(saved), 0);
  }

  private async restoreSession(saved: Promise<SessionUser | null>): Promise<void> {
    // The move of an old plain token may wait on a keyring prompt: it must not hold up the boot.
    void this.tokens.migrate();
    try {
      const user = await saved;
      if (user && typeof user === 'object' && user.id) {
        this.currentUser.set(user);
        // Before the signed-in frame is drawn: the shell's first-view choice must not land after
        // the user has already moved elsewhere (a shortcut pressed as the sidebar appears).
        this.onLoginSuccess?.();
      }
    } catch (e) {
      console.error('[AuthService] hydration failed', errorText(e));
    } finally {
      this.isBooting.set(false);
    }
  }

  private url(path: string): string {
    return `${this.config.activeApiUrl()}${path}`;
  }

  private post<T>(path: string, body: unknown): Promise<T> {
    return firstValueFrom(this.http.post<T>(this.url(path), body));
  }

  async registerNative(email: string, password: string): Promise<void> {
    await this.post('/api/auth/register', { email, password, name: email.split('@')[0] });
  }

  async loginNative(email: string, password: string): Promise<void> {
    const answer = await this.post<TokenAnswer>('/api/auth/login', { email, password });
    await this.handleOAuthCallback(answer.token);
  }

  async verifyEmail(email: string, code: string): Promise<void> {
    const answer = await this.post<TokenAnswer>('/api/auth/verify-email', { email, code });
    await this.handleOAuthCallback(answer.token);
  }

  async linkNative(email: string, password: string): Promise<void> {
    await this.post('/api/auth/link-native', { email, password });
  }

  async changePassword(newPassword: string, currentPassword: string | null): Promise<void> {
    const answer = await this.post<Partial<TokenAnswer>>('/api/auth/change-password', {
      currentPassword: currentPassword || null,
      newPassword,
    });
    await this.adoptRenewedToken(answer?.token);
  }

  /**
   * A password change or an unlink revokes every earlier session token and answers a fresh one
   * for this device; keeping the old one would log the user out at the next call.
   */
  async adoptRenewedToken(token: string | undefined): Promise<void> {
    if (!token || !this.currentUser()) return;
    const user = sessionUserFromToken(token);
    await this.tokens.set(token);
    await this.store.set(USER_KEY, user);
    await this.store.save();
    this.cachedToken = token;
    this.currentUser.set(user);
  }

  async updateNativeEmail(newEmail: string, currentPassword: string | null): Promise<void> {
    await this.post('/api/auth/update-native-email', {
      newEmail,
      currentPassword: currentPassword || null,
    });
  }

  async requestPasswordReset(email: string, newPassword: string): Promise<void> {
    await this.post('/api/auth/forgot-password', { email, newPassword });
  }

  async confirmPasswordReset(email: string, code: string): Promise<void> {
    const answer = await this.post<TokenAnswer>('/api/auth/reset-password', { email, code });
    await this.handleOAuthCallback(answer.token);
  }

  async resendCode(email: string, type: ResendType): Promise<void> {
    await this.post('/api/auth/resend-code', { email, type });
  }

  /** Completes a login with a session token from any source. */
  async handleOAuthCallback(token: string): Promise<void> {
    try {
      const user = sessionUserFromToken(token);
      await this.tokens.set(token);
      await this.store.set(USER_KEY, user);
      await this.store.save();
      this.cachedToken = token;
      this.currentUser.set(user);
      // Signed in another way: a browser sign-in still waiting must not switch the account later.
      this.cancelBrowserSignIn();
    } catch (e) {
      console.error('[AuthService] OAuth callback processing failed', errorText(e));
      throw e;
    }
    this.onLoginSuccess?.();
  }

  /** The account no longer signs in through a provider; the stored user is left as it is. */
  unlinkLocalProvider(): void {
    const user = this.currentUser();
    if (user) this.currentUser.set({ ...user, provider: 'local' });
  }

  /**
   * Registers a browser sign-in started by this app; a previous one is abandoned. `stop` runs
   * when the sign-in completes, is cancelled or the user logs out.
   */
  beginBrowserSignIn(stop: () => void): number {
    this.cancelBrowserSignIn();
    const id = this.nextSignInId++;
    this.pendingSignIn = { id, stop };
    return id;
  }

  /** Abandons the pending browser sign-in (the given one only, when an id is named). */
  cancelBrowserSignIn(id?: number): void {
    const pending = this.pendingSignIn;
    if (!pending || (id !== undefined && pending.id !== id)) return;
    this.pendingSignIn = null;
    pending.stop();
  }

  /**
   * Completes the browser sign-in `id` with its token, once: false when that sign-in is no
   * longer pending (completed already, cancelled, or the user logged out meanwhile).
   */
  async completeBrowserSignIn(id: number, token: string): Promise<boolean> {
    if (this.pendingSignIn?.id !== id) return false;
    this.cancelBrowserSignIn(id);
    await this.handleOAuthCallback(token);
    return true;
  }

  /**
   * A token delivered by a deep link: accepted only while a browser sign-in started by this app
   * is pending, and only once, so that a link opened from anywhere cannot sign the app into
   * someone else's account.
   */
  completeDeepLinkSignIn(token: string): Promise<boolean> {
    const pending = this.pendingSignIn;
    if (!pending) return Promise.resolve(false);
    return this.completeBrowserSignIn(pending.id, token);
  }

  async logout(): Promise<void> {
    this.cachedToken = null;
    this.cancelBrowserSignIn();
    const failed = (e: unknown) =>
      console.error('[AuthService] logout store clear failed', errorText(e));
    await withinLimit(this.tokens.delete()).catch(failed);
    await this.store
      .delete(USER_KEY)
      .then(() => this.store.save())
      .catch(failed);
    try {
      localStorage.removeItem(LEGACY_BROWSER_TOKEN_KEY);
    } catch {
      // Storage unavailable: nothing to remove.
    }
    await this.runSessionCleanups();
    this.currentUser.set(null);
  }

  /** Every feature forgets its user's leftovers; one failing does not stop the others. */
  private async runSessionCleanups(): Promise<void> {
    // Resolved here, not at construction: the features' services depend on this one.
    const cleanups = this.injector.get(SESSION_CLEANUP, []);
    await Promise.all(
      cleanups.map((cleanup) =>
        withinLimit(Promise.resolve().then(() => cleanup.clear())).catch((e) =>
          console.error('[AuthService] session clean-up failed', errorText(e)),
        ),
      ),
    );
  }

  /**
   * The session token, or null. A failed read is not remembered: the next call asks the
   * credential store again. A stored token that belongs to another user than the signed-in one
   * (left behind when the credential store refused a newer token) is never used.
   */
  async getToken(): Promise<string | null> {
    if (this.cachedToken !== undefined) return this.cachedToken;
    let token: string | null;
    try {
      token = await this.tokens.get();
    } catch (e) {
      console.error('[AuthService] token read failed', errorText(e));
      return null;
    }
    const user = this.currentUser();
    if (token && user && !this.belongsTo(token, user.id)) {
      console.warn('[AuthService] ignoring a stored session token of another user');
      token = null;
    }
    // Kept only for a known user, and only if the session did not change during the read.
    if (user && this.currentUser() === user) this.cachedToken = token;
    return token;
  }

  private belongsTo(token: string, userId: string): boolean {
    try {
      return sessionUserFromToken(token).id === userId;
    } catch {
      return false;
    }
  }
}
