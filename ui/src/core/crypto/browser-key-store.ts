import { InjectionToken } from '@angular/core';

/** Where the browser's private key object lives; it is never turned into text. */
export interface BrowserKeyStore {
  load(): Promise<CryptoKey | null>;
  save(key: CryptoKey): Promise<void>;
}

const DB_NAME = 'nodara_keys';
const STORE = 'keys';
const PRIVATE_KEY_ID = 'device_private_key';

function request<T>(req: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
}

function openDb(): Promise<IDBDatabase> {
  const req = indexedDB.open(DB_NAME, 1);
  req.onupgradeneeded = () => req.result.createObjectStore(STORE);
  return request(req);
}

/** IndexedDB keeps a non-extractable CryptoKey as the object itself (structured clone). */
export class IndexedDbKeyStore implements BrowserKeyStore {
  async load(): Promise<CryptoKey | null> {
    const db = await openDb();
    try {
      const key = await request(db.transaction(STORE).objectStore(STORE).get(PRIVATE_KEY_ID));
      return (key as CryptoKey | undefined) ?? null;
    } finally {
      db.close();
    }
  }

  async save(key: CryptoKey): Promise<void> {
    const db = await openDb();
    try {
      const tx = db.transaction(STORE, 'readwrite');
      tx.objectStore(STORE).put(key, PRIVATE_KEY_ID);
      await new Promise<void>((resolve, reject) => {
        tx.oncomplete = () => resolve();
        tx.onerror = () => reject(tx.error);
        tx.onabort = () => reject(tx.error);
      });
    } finally {
      db.close();
    }
  }
}

export const BROWSER_KEY_STORE = new InjectionToken<BrowserKeyStore>('BROWSER_KEY_STORE', {
  providedIn: 'root',
  factory: () => new IndexedDbKeyStore(),
});
