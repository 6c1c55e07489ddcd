import { DestroyRef, InjectionToken, effect, inject, signal, untracked } from '@angular/core';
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
 * After a write, further changes wait this long and then go to the file together: a burst of
 * changes (say one per confirmed request of a reorder) costs a write or two instead of one each,
 * which matters when every write stores a list of thousands of records.
 */
export const STORE_WRITE_SPACING_MS = new InjectionToken<number>('STORE_WRITE_SPACING_MS', {
  providedIn: 'root',
  factory: () => 300,
});

/**
 * The per-user file plumbing shared by the local-first stores: follows the session user, loads
 * that user's file (moving data out of the older shared file once), and writes changes back
 * only once loading finished and only into the file of the user it was loaded for.
 *
 * A change made while no write happened lately is written at once; changes that follow within
 * `STORE_WRITE_SPACING_MS` of a write, or while one is still running, are written together after it.
 * Whatever is pending is written before the user changes and when the page is hidden or closed.
 */
export abstract class UserScopedState<Group extends string> {
  protected readonly auth = inject(AuthService);
  private readonly storage = inject(StorageBridge);
  private readonly writeSpacingMs = inject(STORE_WRITE_SPACING_MS);

  /** True while a user's file is being read. */
  readonly isLoading = signal(false);

  private loadingFor: string | null = null;
  private loadedFor: string | null = null;
  private loading: Promise<void> | null = null;
  private generation = 0;
  private readonly dirty = new Set<Group>();
  private flushQueued = false;
  private flushTimer: ReturnType<typeof setTimeout> | null = null;
  private writesRunning = 0;
  private lastWriteEnd = Number.NEGATIVE_INFINITY;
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
    // Browser storage writes synchronously, so a page being closed still gets what is pending.
    if (typeof window !== 'undefined') {
      const onHide = () => {
        if (document.visibilityState === 'hidden') this.flushPending();
      };
      const onPageHide = () => this.flushPending();
      document.addEventListener('visibilitychange', onHide);
      window.addEventListener('pagehide', onPageHide);
      inject(DestroyRef).onDestroy(() => {
        document.removeEventListener('visibilitychange', onHide);
        window.removeEventListener('pagehide', onPageHide);
      });
    }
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
    // The signed-out user's last changes still go to that user's own file.
    this.flushPending();
    this.generation++;
    this.loadingFor = null;
    this.loadedFor = null;
    this.loading = null;
    this.isLoading.set(false);
    this.dirty.clear();
    this.resetState();
  }

  /** Writes what is pending now and resolves when every queued write has reached the file. */
  async flushWrites(): Promise<void> {
    await Promise.resolve();
    // Changes made while the writes ran are written too (a few rounds at most).
    for (let round = 0; round < 3; round++) {
      this.flushPending();
      await this.writes;
      if (this.dirty.size === 0) break;
    }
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
    // A write of this user's file still under way lands before the file is read.
    await this.writes;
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
    this.scheduleFlush();
  }

  private scheduleFlush(): void {
    // While a write runs, the changes wait for it to end (it schedules the next one).
    if (this.flushQueued || this.flushTimer !== null || this.writesRunning > 0) return;
    const wait = this.lastWriteEnd + this.writeSpacingMs - performance.now();
    if (wait <= 0) {
      this.flushQueued = true;
      queueMicrotask(() => this.flushPending());
    } else {
      this.flushTimer = setTimeout(() => this.flushPending(), wait);
    }
  }

  /**
   * Starts the write of every pending change, with the values as they are now, into the file of
   * the user they belong to.
   */
  private flushPending(): void {
    this.flushQueued = false;
    if (this.flushTimer !== null) {
      clearTimeout(this.flushTimer);
      this.flushTimer = null;
    }
    const userId = this.loadedFor;
    if (userId === null || userId !== this.loadingFor || this.dirty.size === 0) return;
    const changed = new Set(this.dirty);
    this.dirty.clear();
    const entries = this.entriesFor(changed);
    this.writesRunning++;
    this.writes = this.writes
      .then(() => this.write(userId, entries))
      .finally(() => {
        this.writesRunning--;
        this.lastWriteEnd = performance.now();
        if (this.dirty.size > 0) this.scheduleFlush();
      });
  }

  /** The entries were taken from this user's loaded state, so they belong in this user's file. */
  private async write(userId: string, entries: Record<string, unknown>): Promise<void> {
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
