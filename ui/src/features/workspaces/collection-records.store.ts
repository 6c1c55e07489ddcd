import { Injectable, inject, signal } from '@angular/core';
import { CloudApi, isOffline } from './cloud-api';
import { CollectionRecord, mergeCollections } from './collection.model';
import { logSingleCall } from './single-call-log';
import { UserScopedState } from './user-scoped-state';

type Group = 'all';

/**
 * The API-client collections of the signed-in user as records: kept per user, merged and
 * uploaded by the full sync, changed one at a time by the API client.
 */
@Injectable({ providedIn: 'root' })
export class CollectionRecordStore extends UserScopedState<Group> {
  private readonly api = inject(CloudApi);

  protected readonly tag = '[ApiCollectionStore]';
  protected readonly legacyFileName = null;
  protected readonly listKey = 'collections';
  protected readonly fileKeys = ['collections', 'deletedIds'] as const;

  readonly collections = signal<CollectionRecord[]>([]);
  readonly deletedIds = signal<string[]>([]);

  protected fileName(userId: string): string {
    return `nodara_api_collections_${userId}.bin`;
  }

  protected resetState(): void {
    this.collections.set([]);
    this.deletedIds.set([]);
  }

  protected applyLoaded(values: Record<string, unknown>): void {
    const list = values['collections'];
    const deleted = values['deletedIds'];
    this.collections.set(Array.isArray(list) ? (list as CollectionRecord[]) : []);
    this.deletedIds.set(Array.isArray(deleted) ? (deleted as string[]) : []);
  }

  protected entriesFor(): Record<string, unknown> {
    return { collections: this.collections(), deletedIds: this.deletedIds() };
  }

  addCollection(collection: CollectionRecord): void {
    this.collections.update((list) => [...list, collection]);
    this.persist('all');
    logSingleCall(this.api.addCollection(collection), `collection ${collection.id}`);
  }

  /** Shallow-merges a patch and sends the whole record; an unknown id changes nothing. */
  updateCollection(id: string, patch: Partial<CollectionRecord>): void {
    const current = this.collections().find((c) => c.id === id);
    if (!current) return;
    const next = { ...current, ...patch, id };
    this.replace([next]);
    logSingleCall(this.api.updateCollection(id, next), `collection ${id}`);
  }

  /** Replaces records by id locally (used by the API client for request edits and moves). */
  replace(records: readonly CollectionRecord[]): void {
    const byId = new Map(records.map((r) => [r.id, r]));
    this.collections.update((list) => list.map((c) => byId.get(c.id) ?? c));
    this.persist('all');
  }

  /** The tombstone stays until a full sync settles it, even when this delete succeeds. */
  removeCollection(id: string): void {
    this.deletedIds.update((ids) => (ids.includes(id) ? ids : [...ids, id]));
    this.collections.update((list) => list.filter((c) => c.id !== id));
    this.persist('all');
    logSingleCall(this.api.removeCollection(id), `collection ${id}`, true);
  }

  syncWithCloud(server: readonly CollectionRecord[], deletedWorkspaceIds?: ReadonlySet<string>) {
    const result = mergeCollections(
      this.collections(),
      server,
      new Set(this.deletedIds()),
      deletedWorkspaceIds,
    );
    this.collections.set(result.list);
    this.persist('all');
    return result;
  }

  removeTombstone(id: string): void {
    this.deletedIds.update((ids) => ids.filter((x) => x !== id));
    this.persist('all');
  }

  /** Drops the records of workspaces this device no longer shows, without tombstones. */
  forgetWorkspaces(workspaceIds: ReadonlySet<string>): void {
    if (!this.collections().some((c) => workspaceIds.has(c.workspaceId))) return;
    this.collections.update((list) => list.filter((c) => !workspaceIds.has(c.workspaceId)));
    this.persist('all');
  }

  /** Uploads the collections the service did not list, then settles the tombstones. */
  async uploadAndSettle(
    serverIds: ReadonlySet<string>,
  ): Promise<{ uploaded: number; deleted: number }> {
    const missing = this.collections().filter((c) => !serverIds.has(c.id));
    let uploaded = 0;
    if (missing.length) {
      try {
        await this.api.addCollections(missing);
        uploaded = missing.length;
      } catch {
        for (const c of missing) {
          try {
            await this.api.addCollection(c);
            uploaded++;
          } catch (e) {
            if (!isOffline(e))
              console.error(`[SyncService] Failed to push local collection ${c.id}:`, e);
          }
        }
      }
    }
    let deleted = 0;
    for (const id of this.deletedIds()) {
      if (await settleDelete(this.api.removeCollection(id))) {
        this.removeTombstone(id);
        deleted++;
      }
    }
    return { uploaded, deleted };
  }
}

/** A delete is settled by success or by a 404 (the service no longer has it). */
export async function settleDelete(request: Promise<unknown>): Promise<boolean> {
  try {
    await request;
    return true;
  } catch (e) {
    return (e as { status?: number }).status === 404;
  }
}
