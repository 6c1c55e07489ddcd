import { Injectable, computed, inject } from '@angular/core';
import { CollectionRecord, CollectionRecordStore } from '../../workspaces';
import { ApiRequest } from '../core/api-request.model';

/** A collection record with its requests typed. */
export interface ApiCollection {
  id: string;
  name: string;
  workspaceId: string;
  projectId?: string;
  folders: unknown[];
  requests: ApiRequest[];
  order?: number;
}

/** The records travel untyped through the sync; this is the one place the two shapes meet. */
const asRecord = (c: Partial<ApiCollection>) => c as unknown as CollectionRecord;
const asRecords = (list: ApiRequest[]) => list as unknown as Record<string, unknown>[];

const orderOf = (x: { order?: number }) => x.order ?? 0;
export const byOrder = <T extends { order?: number }>(list: readonly T[]): T[] =>
  [...list].sort((a, b) => orderOf(a) - orderOf(b));

function renumber(requests: readonly ApiRequest[]): ApiRequest[] {
  return requests.map((r, i) => ({ ...r, order: i }));
}

/**
 * The API client's view of the user's collections: request-level edits and drag-and-drop moves
 * over the collection records that the full sync merges and uploads. Every change stands locally
 * whatever the service answers; changed collections are sent whole.
 */
@Injectable({ providedIn: 'root' })
export class ApiCollectionStore {
  private readonly records = inject(CollectionRecordStore);

  readonly collections = computed(() => this.records.collections() as unknown as ApiCollection[]);
  readonly deletedIds = this.records.deletedIds;

  /** Resolves once the signed-in user's file has been read. */
  awaitHydration(): Promise<void> {
    return this.records.awaitHydration();
  }

  /** Resolves once every change made so far is in the user's file. */
  flushWrites(): Promise<void> {
    return this.records.flushWrites();
  }

  addCollection(collection: ApiCollection): void {
    this.records.addCollection(asRecord(collection));
  }

  updateCollection(id: string, patch: Partial<ApiCollection>): void {
    this.records.updateCollection(id, asRecord(patch));
  }

  removeCollection(id: string): void {
    this.records.removeCollection(id);
  }

  syncWithCloud(server: readonly CollectionRecord[]) {
    return this.records.syncWithCloud(server);
  }

  /** False when the collection is unknown (nothing is added then). */
  addRequest(collectionId: string, request: ApiRequest): boolean {
    const holder = this.get(collectionId);
    if (!holder) return false;
    this.records.updateCollection(collectionId, {
      requests: asRecords([...holder.requests, request]),
    });
    return true;
  }

  updateRequest(requestId: string, patch: Partial<ApiRequest>): boolean {
    const holder = this.holderOf(requestId);
    if (!holder) return false;
    const requests = holder.requests.map((r) =>
      r.id === requestId ? { ...r, ...patch, id: requestId } : r,
    );
    this.records.updateCollection(holder.id, { requests: asRecords(requests) });
    return true;
  }

  deleteRequest(requestId: string): void {
    const holder = this.holderOf(requestId);
    if (!holder) return;
    this.records.updateCollection(holder.id, {
      requests: asRecords(holder.requests.filter((r) => r.id !== requestId)),
    });
  }

  /** The collections the sidebar shows for a project filter, in ascending order. */
  visible(projectFilter: string): ApiCollection[] {
    const list = projectFilter
      ? this.collections().filter((c) => c.projectId === projectFilter)
      : this.collections();
    return byOrder(list);
  }

  /** Moves one shown collection and renumbers the shown list; kept locally until its next PUT. */
  reorderCollections(from: number, to: number, projectFilter: string): void {
    const shown = this.visible(projectFilter);
    if (from < 0 || from >= shown.length || to < 0 || to >= shown.length) return;
    const [moved] = shown.splice(from, 1);
    shown.splice(to, 0, moved);
    this.records.replace(shown.map((c, i) => asRecord({ ...c, order: i })));
  }

  moveRequest(sourceId: string, targetId: string, from: number, to: number): void {
    const source = this.get(sourceId);
    const target = this.get(targetId);
    if (!source || !target) return;
    const sourceList = byOrder(source.requests);
    const moved = sourceList[from];
    if (!moved) return;
    sourceList.splice(from, 1);
    const targetList = sourceId === targetId ? sourceList : byOrder(target.requests);
    const at = Math.max(0, Math.min(to, targetList.length));
    targetList.splice(at, 0, { ...moved, collectionId: targetId });
    this.records.updateCollection(targetId, { requests: asRecords(renumber(targetList)) });
    if (sourceId !== targetId) {
      this.records.updateCollection(sourceId, { requests: asRecords(renumber(sourceList)) });
    }
  }

  get(id: string): ApiCollection | undefined {
    return this.collections().find((c) => c.id === id);
  }

  holderOf(requestId: string): ApiCollection | undefined {
    if (!requestId) return undefined;
    return this.collections().find((c) => c.requests.some((r) => r.id === requestId));
  }
}
