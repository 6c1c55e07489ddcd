import { Injectable, inject } from '@angular/core';
import { CredentialStore } from '../../core/native/credential-store';
import { errorText } from '../../core/native/invoke-native';

const SEAL_DB = 'nodara-device-keys';
const SEAL_OBJECT_STORE = 'keys';
const SEAL_KEY_ID = 'ai-key-seal';

/** Where sealed values rest in a plain browser: one entry per user. */
export const sealedKeysStorageKey = (userId: string) => `nodara_ai_keys_${userId}`;
/** The OS credential entry of one AI key. */
export const aiKeyCredentialName = (userId: string, keyId: string) =>
  `nodara_ai_key_${userId}_${keyId}`;

interface Sealed {
  iv: string;
  data: string;
}

const toBase64 = (bytes: ArrayBuffer | Uint8Array) =>
  btoa(String.fromCharCode(...new Uint8Array(bytes)));
const fromBase64 = (text: string) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));

function request<T>(req: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
}

/**
 * The device's sealing key: an AES-GCM key that cannot be exported, made once and kept in
 * IndexedDB (which stores the key object itself, never its bytes).
 */
export async function indexedDbSealKey(): Promise<CryptoKey> {
  const open = indexedDB.open(SEAL_DB, 1);
  open.onupgradeneeded = () => open.result.createObjectStore(SEAL_OBJECT_STORE);
  const db = await request(open);
  try {
    const existing = await request(
      db.transaction(SEAL_OBJECT_STORE).objectStore(SEAL_OBJECT_STORE).get(SEAL_KEY_ID),
    );
    if (existing instanceof CryptoKey) return existing;
    const key = await crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, false, [
      'encrypt',
      'decrypt',
    ]);
    await request(
      db
        .transaction(SEAL_OBJECT_STORE, 'readwrite')
        .objectStore(SEAL_OBJECT_STORE)
        .put(key, SEAL_KEY_ID),
    );
    return key;
  } finally {
    db.close();
  }
}

/**
 * Where AI key values rest on this device: the OS credential store inside the desktop shell (one
 * entry per key), sealed with a non-extractable Web Crypto key in a plain browser. A value the
 * protected store refuses is held in memory for this run only. Values are never logged.
 */
@Injectable({ providedIn: 'root' })
export class AiKeyVault {
  private readonly credentials = inject(CredentialStore);
  /** Values the protected store refused this run, by "{userId}/{keyId}". */
  private readonly volatile = new Map<string, string>();
  /** Replaceable for tests: the browser's sealing key. */
  sealKey: () => Promise<CryptoKey> = indexedDbSealKey;
  private sealKeyPromise: Promise<CryptoKey> | null = null;

  /** The value of a key, or null when none is kept. Rejects when the store cannot be read. */
  async get(userId: string, keyId: string): Promise<string | null> {
    const held = this.volatile.get(`${userId}/${keyId}`);
    if (held !== undefined) return held;
    if (this.credentials.available()) {
      return this.credentials.get(aiKeyCredentialName(userId, keyId));
    }
    const sealed = this.readSealed(userId)[keyId];
    return sealed ? this.unseal(sealed) : null;
  }

  /**
   * Keeps a value protected. Answers false when the protected store refused it and the value is
   * only held for this run.
   */
  async set(userId: string, keyId: string, value: string): Promise<boolean> {
    try {
      if (this.credentials.available()) {
        await this.credentials.set(aiKeyCredentialName(userId, keyId), value);
      } else {
        const all = this.readSealed(userId);
        all[keyId] = await this.seal(value);
        localStorage.setItem(sealedKeysStorageKey(userId), JSON.stringify(all));
      }
      this.volatile.delete(`${userId}/${keyId}`);
      return true;
    } catch (e) {
      console.warn(
        '[AiKeyVault] protected store unavailable; key kept for this run:',
        errorText(e),
      );
      this.volatile.set(`${userId}/${keyId}`, value);
      return false;
    }
  }

  async delete(userId: string, keyId: string): Promise<void> {
    this.volatile.delete(`${userId}/${keyId}`);
    if (this.credentials.available()) {
      await this.credentials.delete(aiKeyCredentialName(userId, keyId));
      return;
    }
    const all = this.readSealed(userId);
    if (!(keyId in all)) return;
    delete all[keyId];
    localStorage.setItem(sealedKeysStorageKey(userId), JSON.stringify(all));
  }

  /** Forgets the values held in memory (at logout); the protected store keeps its entries. */
  forgetVolatile(): void {
    this.volatile.clear();
  }

  private readSealed(userId: string): Record<string, Sealed> {
    try {
      const raw = localStorage.getItem(sealedKeysStorageKey(userId));
      const parsed = raw ? (JSON.parse(raw) as unknown) : null;
      return parsed && typeof parsed === 'object' ? (parsed as Record<string, Sealed>) : {};
    } catch {
      return {};
    }
  }

  private key(): Promise<CryptoKey> {
    this.sealKeyPromise ??= this.sealKey().catch((e) => {
      this.sealKeyPromise = null;
      throw e;
    });
    return this.sealKeyPromise;
  }

  private async seal(value: string): Promise<Sealed> {
    const iv = crypto.getRandomValues(new Uint8Array(12));
    const data = await crypto.subtle.encrypt(
      { name: 'AES-GCM', iv },
      await this.key(),
      new TextEncoder().encode(value),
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
