import { Injectable, inject } from '@angular/core';
import { CredentialStore } from '../../../core/native/credential-store';

/** Secret variable values by environment id and the variable's place in its list. */
export type SecretValues = Record<string, Record<string, string>>;

const SEAL_DB = 'nodara-device-keys';
const SEAL_OBJECT_STORE = 'keys';
const SEAL_KEY_ID = 'api-env-seal';

/** The OS credential entry, or the browser-storage key of the sealed form, for one user. */
export const envSecretsName = (userId: string) => `nodara_api_env_secrets_${userId}`;

interface Sealed {
  iv: string;
  data: string;
}

const toBase64 = (bytes: ArrayBuffer | Uint8Array) => {
  let out = '';
  for (const b of new Uint8Array(bytes)) out += String.fromCharCode(b);
  return btoa(out);
};
const fromBase64 = (text: string) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));

function idb<T>(req: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
}

/** A non-extractable AES-GCM key made once per browser profile and kept in IndexedDB. */
export async function browserSealKey(): Promise<CryptoKey> {
  const open = indexedDB.open(SEAL_DB, 1);
  open.onupgradeneeded = () => open.result.createObjectStore(SEAL_OBJECT_STORE);
  const db = await idb(open);
  try {
    const store = () =>
      db.transaction(SEAL_OBJECT_STORE, 'readwrite').objectStore(SEAL_OBJECT_STORE);
    const existing = await idb(store().get(SEAL_KEY_ID));
    if (existing instanceof CryptoKey) return existing;
    const key = await crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, false, [
      'encrypt',
      'decrypt',
    ]);
    await idb(store().put(key, SEAL_KEY_ID));
    return key;
  } finally {
    db.close();
  }
}

/**
 * Where the values of secret environment variables rest: one OS credential entry per user inside
 * the desktop shell, sealed with a non-extractable Web Crypto key in a plain browser. They never
 * reach the environments file. Values are never logged.
 */
@Injectable({ providedIn: 'root' })
export class EnvSecretStore {
  private readonly credentials = inject(CredentialStore);
  /** Replaceable for tests: the browser's sealing key. */
  sealKey: () => Promise<CryptoKey> = browserSealKey;
  private keyPromise: Promise<CryptoKey> | null = null;

  /** Rejects when the protected store cannot be read. */
  async read(userId: string): Promise<SecretValues> {
    let text: string | null;
    if (this.credentials.available()) {
      text = await this.credentials.get(envSecretsName(userId));
    } else {
      const raw = localStorage.getItem(envSecretsName(userId));
      text = raw ? await this.unseal(JSON.parse(raw) as Sealed) : null;
    }
    const parsed = text ? (JSON.parse(text) as unknown) : null;
    return parsed && typeof parsed === 'object' ? (parsed as SecretValues) : {};
  }

  async write(userId: string, values: SecretValues): Promise<void> {
    const empty = Object.keys(values).length === 0;
    const text = JSON.stringify(values);
    if (this.credentials.available()) {
      if (empty) await this.credentials.delete(envSecretsName(userId));
      else await this.credentials.set(envSecretsName(userId), text);
      return;
    }
    if (empty) localStorage.removeItem(envSecretsName(userId));
    else localStorage.setItem(envSecretsName(userId), JSON.stringify(await this.seal(text)));
  }

  private key(): Promise<CryptoKey> {
    this.keyPromise ??= this.sealKey().catch((e) => {
      this.keyPromise = null;
      throw e;
    });
    return this.keyPromise;
  }

  private async seal(text: string): Promise<Sealed> {
    const iv = crypto.getRandomValues(new Uint8Array(12));
    const data = await crypto.subtle.encrypt(
      { name: 'AES-GCM', iv },
      await this.key(),
      new TextEncoder().encode(text),
    );
    return { iv: toBase64(iv), data: toBase64(data) };
  }

  private async unseal(sealed: Sealed): Promise<string> {
    const plain = await crypto.subtle.decrypt(
      { name: 'AES-GCM', iv: fromBase64(sealed.iv) },
      await this.key(),
      fromBase64(sealed.data),
    );
    return new TextDecoder().decode(plain);
  }
}
