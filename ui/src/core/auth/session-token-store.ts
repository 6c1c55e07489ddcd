import { Injectable, inject } from '@angular/core';
import { CredentialStore } from '../native/credential-store';
import { errorText } from '../native/invoke-native';
import { StorageBridge } from '../storage/storage-bridge';

export const SESSION_STORE = 'nodara_auth.bin';
export const TOKEN_KEY = 'jwt_token';
export const USER_KEY = 'current_user';
/** Name of the session token's entry in the OS credential store. */
export const TOKEN_CREDENTIAL = 'nodara_session_token';

/**
 * Where the session token rests: the OS credential store inside the desktop shell (never the
 * store file), the session store elsewhere. Token values are never logged.
 *
 * `get` rejects when the credential store cannot be read, so that a caller never takes one
 * failed read for "signed out" and can ask again later.
 */
@Injectable({ providedIn: 'root' })
export class SessionTokenStore {
  private readonly store = inject(StorageBridge).open(SESSION_STORE);
  private readonly credentials = inject(CredentialStore);
  private migrated: Promise<void> | null = null;
  /**
   * The token of this run when the credential store refused to keep it. It takes precedence over
   * whatever the credential store still holds, which may be an earlier user's token.
   */
  private volatileToken: string | null = null;
  /** A token an older version left in the store file that could not be moved this run. */
  private unmovedToken: string | null = null;

  /**
   * Moves a token left in plain text by an older version (or by a run whose credential store was
   * down) into the credential store; runs once per start.
   */
  migrate(): Promise<void> {
    this.migrated ??= (async () => {
      if (!this.credentials.available()) return;
      const legacy = await this.store.get<string>(TOKEN_KEY);
      if (typeof legacy !== 'string' || !legacy) return;
      try {
        await this.credentials.set(TOKEN_CREDENTIAL, legacy);
      } catch (e) {
        console.warn(
          '[AuthService] credential store unavailable; token left in place until the next start:',
          errorText(e),
        );
        this.unmovedToken = legacy;
        return;
      }
      await this.store.delete(TOKEN_KEY);
      await this.store.save();
      console.info('[AuthService] session token moved to the credential store');
    })().catch((e) => console.error('[AuthService] token migration failed:', errorText(e)));
    return this.migrated;
  }

  async get(): Promise<string | null> {
    if (!this.credentials.available()) return (await this.store.get<string>(TOKEN_KEY)) ?? null;
    if (this.volatileToken) return this.volatileToken;
    await this.migrate();
    const stored = await this.credentials.get(TOKEN_CREDENTIAL);
    return stored ?? this.unmovedToken;
  }

  async set(token: string): Promise<void> {
    if (!this.credentials.available()) {
      await this.store.set(TOKEN_KEY, token);
      return;
    }
    this.unmovedToken = null;
    try {
      await this.credentials.set(TOKEN_CREDENTIAL, token);
      this.volatileToken = null;
    } catch (e) {
      // Never fall back to the plain store file: keep the session for this run only.
      console.warn(
        '[AuthService] credential store unavailable; session kept for this run only:',
        errorText(e),
      );
      this.volatileToken = token;
      // An earlier user's token must not come back with this user (at the next start, or once
      // this run's copy is gone).
      await this.credentials
        .delete(TOKEN_CREDENTIAL)
        .catch((err) =>
          console.warn(
            '[AuthService] could not remove the previous session token:',
            errorText(err),
          ),
        );
    }
  }

  /** Removes the token from every place it may rest, the older plain file included. */
  async delete(): Promise<void> {
    this.volatileToken = null;
    this.unmovedToken = null;
    const plain = this.store.delete(TOKEN_KEY);
    if (!this.credentials.available()) {
      await plain;
      return;
    }
    const results = await Promise.allSettled([
      plain.then((had) => (had ? this.store.save() : undefined)),
      this.credentials.delete(TOKEN_CREDENTIAL),
    ]);
    const failure = results.find((r) => r.status === 'rejected');
    if (failure) throw (failure as PromiseRejectedResult).reason;
  }
}
