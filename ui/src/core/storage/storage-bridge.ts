import { Injectable } from '@angular/core';
import { callPlugin, errorText } from '../native/invoke-native';
import { nodaraShell } from '../native/nodara-shell';

/** An asynchronous key/value store opened by name. */
export interface KeyValueStore {
  get<T>(key: string): Promise<T | null>;
  set(key: string, value: unknown): Promise<void>;
  /**
   * Stores the value whose JSON text is `json`, for callers that already hold the text; only
   * stores that keep JSON text offer it (they skip serialising the value again).
   */
  setJson?(key: string, json: string): Promise<void>;
  save(): Promise<void>;
  delete(key: string): Promise<boolean>;
  clear(): Promise<void>;
}

/** Browser storage: each key as JSON under "nodara_store_{name}_{key}". */
export class BrowserStore implements KeyValueStore {
  private readonly prefix: string;

  constructor(name: string) {
    this.prefix = `nodara_store_${name}_`;
  }

  async get<T>(key: string): Promise<T | null> {
    try {
      const raw = localStorage.getItem(this.prefix + key);
      return raw === null ? null : (JSON.parse(raw) as T);
    } catch {
      return null;
    }
  }

  async set(key: string, value: unknown): Promise<void> {
    return this.setJson(key, JSON.stringify(value));
  }

  async setJson(key: string, json: string): Promise<void> {
    try {
      localStorage.setItem(this.prefix + key, json);
    } catch (e) {
      console.error('[StorageBridge] LocalStorage set error:', errorText(e));
    }
  }

  async save(): Promise<void> {
    // Browser storage writes through on every set.
  }

  async delete(key: string): Promise<boolean> {
    try {
      const had = localStorage.getItem(this.prefix + key) !== null;
      localStorage.removeItem(this.prefix + key);
      return had;
    } catch {
      return false;
    }
  }

  async clear(): Promise<void> {
    try {
      const doomed: string[] = [];
      for (let i = 0; i < localStorage.length; i++) {
        const key = localStorage.key(i);
        if (key?.startsWith(this.prefix)) doomed.push(key);
      }
      doomed.forEach((k) => localStorage.removeItem(k));
    } catch (e) {
      console.error('[StorageBridge] LocalStorage clear error:', errorText(e));
    }
  }
}

/** The desktop shell's store plug-in file `name`, loaded on first use; falls back to browser storage. */
class ShellStore implements KeyValueStore {
  private ready: Promise<KeyValueStore | null> | null = null;

  constructor(private readonly name: string) {}

  private backend(): Promise<KeyValueStore | null> {
    this.ready ??= (async () => {
      try {
        await callPlugin('store', 'load', { store: this.name });
        return null;
      } catch (e) {
        console.warn(`[StorageBridge] store plug-in unavailable for ${this.name}:`, errorText(e));
        return new BrowserStore(this.name);
      }
    })();
    return this.ready;
  }

  private call<T>(operation: string, args: Record<string, unknown> = {}): Promise<T> {
    return callPlugin<T>('store', operation, { store: this.name, ...args });
  }

  async get<T>(key: string): Promise<T | null> {
    // The plug-in answers in arrival order and opens the file for any operation, so the read
    // leaves with the load instead of a round trip after it (reads are what a start waits on).
    const read = this.call<T | null>('get', { key });
    const fallback = await this.backend();
    if (fallback) {
      read.catch(() => undefined);
      return fallback.get<T>(key);
    }
    return ((await read) ?? null) as T | null;
  }

  async set(key: string, value: unknown): Promise<void> {
    const fallback = await this.backend();
    if (fallback) return fallback.set(key, value);
    await this.call('set', { key, value });
  }

  async save(): Promise<void> {
    const fallback = await this.backend();
    if (fallback) return fallback.save();
    await this.call('save');
  }

  async delete(key: string): Promise<boolean> {
    const fallback = await this.backend();
    if (fallback) return fallback.delete(key);
    return !!(await this.call<boolean>('delete', { key }));
  }

  async clear(): Promise<void> {
    const fallback = await this.backend();
    if (fallback) return fallback.clear();
    await this.call('clear');
  }
}

/** Opens key/value stores: store plug-in files inside the desktop shell, browser storage elsewhere. */
@Injectable({ providedIn: 'root' })
export class StorageBridge {
  private readonly stores = new Map<string, KeyValueStore>();

  open(name: string): KeyValueStore {
    let store = this.stores.get(name);
    if (!store) {
      store = nodaraShell() ? new ShellStore(name) : new BrowserStore(name);
      this.stores.set(name, store);
    }
    return store;
  }
}
