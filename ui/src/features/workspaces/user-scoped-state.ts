import { effect, inject, signal, untracked } from '@angular/core';
import { AuthService } from '../../core/auth/auth.service';
import { errorText } from '../../core/native/invoke-native';
import { KeyValueStore, StorageBridge } from '../../core/storage/storage-bridge';

/**
 * A value to write together with a way to get its JSON text cheaply (a store that keeps the text
 * of records it has written before); files that keep JSON text take the text as it is.
 */
export class Serialized {
  constructor(
    readonly value: unknown,
    readonly json: () => string,
  ) {}
}

/**
 * The per-user file plumbing shared by the local-first stores: follows the session user, loads
 * that user's file (moving data out of the older shared file once), and writes changes back
 * only once loading finished and only into the file of the user it was loaded for.
 */
export abstract class UserScopedState<Group extends string> {
  protected readonly auth = inject(AuthService);
  private readonly storage = inject(StorageBridge);

  /** True while a user's file is being read. */
  readonly isLoading = signal(false);

  private loadingFor: string | null = null;
  private loadedFor: string | null = null;
  private loading: Promise<void> | null = null;
  private generation = 0;
  private readonly dirty = new Set<Group>();
  private flushQueued = false;
  private writes: Promise<void> = Promise.resolve();

  protected abstract readonly tag: string;
  /** File name for a user, e.g. "nodara_projects_{userId}.bin". */
  protected abstract fileName(userId: string): string;
  /** The older shared file, or null. */
  protected abstract readonly legacyFileName: string | null;
  /** The key whose presence in the per-user file means there is data. */
  protected abstract readonly listKey: string;
  /** Every key the file holds; all are moved out of the older shared file. */
  protected abstract readonly fileKeys: readonly string[];

  /** Back to the signed-out state. */
  protected abstract resetState(): void;
  /** Applies a loaded file; `current()` turns false once another load started. */
  protected abstract applyLoaded(values: Record<string, unknown>): void;
  /** The key/value pairs to write for the given changed groups. */
  protected abstract entriesFor(groups: ReadonlySet<Group>): Record<string, unknown>;

  constructor() {
    effect(() => {
      const id = this.auth.currentUser()?.id ?? null;
      untracked(() => void this.follow(id));
    });
  }

  /** The load of the current user's file, started if it has not started yet. */
  awaitHydration(): Promise<void> {
    return this.follow(this.auth.currentUser()?.id ?? null);
  }

  isLoaded(): boolean {
    return this.loadedFor !== null && this.loadedFor === this.loadingFor;
  }

  /** Forgets everything of the signed-out user (also run by the logout clean-up). */
  clear(): void {
    this.generation++;
    this.loadingFor = null;
    this.loadedFor = null;
    this.loading = null;
    this.isLoading.set(false);
    this.dirty.clear();
    this.resetState();
  }

  /** Resolves when every queued write has reached the file. */
  async flushWrites(): Promise<void> {
    await Promise.resolve();
    await this.writes;
  }

  protected follow(userId: string | null): Promise<void> {
    if (userId === null) {
      if (this.loadingFor !== null) this.clear();
      return Promise.resolve();
    }
    if (userId === this.loadingFor && this.loading) return this.loading;
    this.clear();
    const generation = this.generation;
    this.loadingFor = userId;
    const current = () => generation === this.generation;
    this.isLoading.set(true);
    this.loading = this.load(userId, current).finally(() => {
      if (!current()) return;
      this.loadedFor = userId;
      this.isLoading.set(false);
    });
    return this.loading;
  }

  private async load(userId: string, current: () => boolean): Promise<void> {
    try {
      const file = this.storage.open(this.fileName(userId));
      let values = await this.read(file);
      if (this.isEmptyList(values[this.listKey]) && this.legacyFileName) {
        if (await this.moveLegacy(file)) values = await this.read(file);
      }
      if (current()) this.applyLoaded(values);
    } catch (e) {
      console.error(`${this.tag} Hydration failed`, errorText(e));
    }
  }

  private async read(file: KeyValueStore): Promise<Record<string, unknown>> {
    const values: Record<string, unknown> = {};
    for (const key of this.fileKeys) values[key] = await file.get(key);
    return values;
  }

  private isEmptyList(value: unknown): boolean {
    return !Array.isArray(value) || value.length === 0;
  }

  /** Copies the older shared file's data into the user's file, then takes it out of the old one. */
  private async moveLegacy(file: KeyValueStore): Promise<boolean> {
    const legacy = this.storage.open(this.legacyFileName!);
    const old = await this.read(legacy);
    if (this.isEmptyList(old[this.listKey])) return false;
    for (const key of this.fileKeys) {
      if (old[key] !== null && old[key] !== undefined) await file.set(key, old[key]);
    }
    await file.save();
    await legacy.delete(this.listKey);
    await legacy.save();
    console.info(this.tag, 'Moved data of an older build into the per-user file');
    return true;
  }

  /** Queues a write of the given groups; several changes in one turn make one write. */
  protected persist(...groups: Group[]): void {
    const userId = this.loadedFor;
    if (userId === null || userId !== this.loadingFor) return;
    groups.forEach((g) => this.dirty.add(g));
    if (this.flushQueued) return;
    this.flushQueued = true;
    queueMicrotask(() => {
      this.flushQueued = false;
      if (this.loadedFor !== userId || this.dirty.size === 0) return;
      const changed = new Set(this.dirty);
      this.dirty.clear();
      const entries = this.entriesFor(changed);
      this.writes = this.writes.then(() => this.write(userId, entries));
    });
  }

  private async write(userId: string, entries: Record<string, unknown>): Promise<void> {
    if (this.loadedFor !== userId) return;
    try {
      const file = this.storage.open(this.fileName(userId));
      for (const [key, value] of Object.entries(entries)) {
        if (!(value instanceof Serialized)) await file.set(key, value);
        else if (file.setJson) await file.setJson(key, value.json());
        else await file.set(key, value.value);
      }
      await file.save();
    } catch (e) {
      console.error(`${this.tag} Persist failed`, errorText(e));
    }
  }
}
