import { Injectable, inject } from '@angular/core';
import { errorText } from '../native/invoke-native';
import { nodaraShell } from '../native/nodara-shell';
import { StorageBridge } from '../storage/storage-bridge';

export const SESSION_STORE = 'nodara_auth.bin';
export const TOKEN_KEY = 'jwt_token';
export const USER_KEY = 'current_user';
/** Name of the session token's entry in the OS credential store. */
export const TOKEN_CREDENTIAL = 'nodara_session_token';

/**
 * Where the session token rests: the OS credential store inside the desktop shell (never the
 * store file), the session store elsewhere. Token values are never logged.
 */
@Injectable({ providedIn: 'root' })
export class SessionTokenStore {
  private readonly store = inject(StorageBridge).open(SESSION_STORE);
  private migrated: Promise<void> | null = null;
  /** Used only when the desktop shell has no working credential store: the token then lives in memory for this run. */
  private volatileToken: string | null = null;

  private credentials(): ReturnType<typeof nodaraShell> {
    return nodaraShell();
  }

  /** Moves a token left in plain text by an older version into the credential store. */
  migrate(): Promise<void> {
    this.migrated ??= (async () => {
      const shell = this.credentials();
      if (!shell) return;
      const legacy = await this.store.get<string>(TOKEN_KEY);
      if (typeof legacy !== 'string' || !legacy) return;
      try {
        await shell.plugin('credentials', 'set', { name: TOKEN_CREDENTIAL, value: legacy });
      } catch (e) {
        console.warn(
          '[AuthService] credential store unavailable; token left in place:',
          errorText(e),
        );
        return;
      }
      await this.store.delete(TOKEN_KEY);
      await this.store.save();
      console.info('[AuthService] session token moved to the credential store');
    })().catch((e) => console.error('[AuthService] token migration failed:', errorText(e)));
    return this.migrated;
  }

  async get(): Promise<string | null> {
    const shell = this.credentials();
    if (!shell) return (await this.store.get<string>(TOKEN_KEY)) ?? null;
    await this.migrate();
    try {
      const value = await shell.plugin('credentials', 'get', { name: TOKEN_CREDENTIAL });
      return typeof value === 'string' && value ? value : this.volatileToken;
    } catch (e) {
      console.warn('[AuthService] credential store read failed:', errorText(e));
      return this.volatileToken;
    }
  }

  async set(token: string): Promise<void> {
    const shell = this.credentials();
    if (!shell) {
      await this.store.set(TOKEN_KEY, token);
      return;
    }
    try {
      await shell.plugin('credentials', 'set', { name: TOKEN_CREDENTIAL, value: token });
      this.volatileToken = null;
    } catch (e) {
      // Never fall back to the plain store file: keep the session for this run only.
      console.warn(
        '[AuthService] credential store unavailable; session kept for this run only:',
        errorText(e),
      );
      this.volatileToken = token;
    }
  }

  async delete(): Promise<void> {
    this.volatileToken = null;
    const shell = this.credentials();
    if (!shell) {
      await this.store.delete(TOKEN_KEY);
      return;
    }
    await shell.plugin('credentials', 'delete', { name: TOKEN_CREDENTIAL });
  }
}
