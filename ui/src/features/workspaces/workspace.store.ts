import { Injectable, computed, inject, signal } from '@angular/core';
import { Subject } from 'rxjs';
import { CloudApi } from './cloud-api';
import { logSingleCall } from './single-call-log';
import { UserScopedState } from './user-scoped-state';
import { mergeWorkspaces } from './workspace-merge';
import {
  DEFAULT_WORKSPACE_ID,
  EMPTY_WORKSPACE,
  Workspace,
  moveAndRenumber,
  placeholderWorkspace,
  sortByOrder,
  withoutDeviceFields,
  workspacePayload,
} from './workspace.model';

type Group = 'list' | 'active';

/** Why a workspace left this device's list. */
export interface WorkspaceRemoval {
  id: string;
  /** The user left a workspace someone else owns (its records stay on the service). */
  left: boolean;
}

/** The user's workspaces, the active one and workspace tombstones; local first. */
@Injectable({ providedIn: 'root' })
export class WorkspaceStore extends UserScopedState<Group> {
  private readonly api = inject(CloudApi);

  protected readonly tag = '[WorkspaceStore]';
  protected readonly legacyFileName = 'nodara_workspaces.bin';
  protected readonly listKey = 'workspaces';
  protected readonly fileKeys = ['workspaces', 'activeId', 'deletedIds'] as const;

  private readonly list = signal<Workspace[]>([placeholderWorkspace()]);
  readonly activeId = signal<string>(DEFAULT_WORKSPACE_ID);
  readonly deletedIds = signal<string[]>([]);

  /** Workspaces that left this device (deleted, left, or gone on the service). */
  readonly removals = new Subject<WorkspaceRemoval>();

  readonly workspaces = computed(() => sortByOrder(this.list()));
  readonly activeWorkspace = computed<Workspace>(() => {
    const list = this.workspaces();
    return list.find((w) => w.id === this.activeId()) ?? list[0] ?? EMPTY_WORKSPACE;
  });
  readonly isOwnerOfActive = computed(() => {
    const role = this.activeWorkspace().role;
    return !role || role === 'Owner';
  });
  readonly canModifyProjects = computed(() => {
    const role = this.activeWorkspace().role;
    return !role || role === 'Owner' || role === 'Admin';
  });
  readonly isSharedWorkspace = computed(() => (this.activeWorkspace().memberCount ?? 0) > 1);

  protected fileName(userId: string): string {
    return `nodara_workspaces_${userId}.bin`;
  }

  protected resetState(): void {
    this.list.set([placeholderWorkspace()]);
    this.activeId.set(DEFAULT_WORKSPACE_ID);
    this.deletedIds.set([]);
  }

  protected applyLoaded(values: Record<string, unknown>): void {
    const stored = Array.isArray(values['workspaces']) ? (values['workspaces'] as Workspace[]) : [];
    this.list.set(
      stored.map((w) => ({
        ...w,
        lastSyncedOrder:
          typeof w.lastSyncedOrder === 'number'
            ? w.lastSyncedOrder
            : typeof w.order === 'number'
              ? w.order
              : 0,
      })),
    );
    const deleted = values['deletedIds'];
    this.deletedIds.set(Array.isArray(deleted) ? (deleted as string[]) : []);
    const active = values['activeId'];
    this.activeId.set(typeof active === 'string' ? active : '');
  }

  protected entriesFor(groups: ReadonlySet<Group>): Record<string, unknown> {
    const entries: Record<string, unknown> = {};
    if (groups.has('list')) {
      entries['workspaces'] = this.list();
      entries['deletedIds'] = this.deletedIds();
    }
    if (groups.has('active')) entries['activeId'] = this.activeId();
    return entries;
  }

  private setList(list: Workspace[]): void {
    this.list.set(list);
    this.persist('list');
  }

  get(id: string): Workspace | undefined {
    return this.list().find((w) => w.id === id);
  }

  add(name: string, icon: string, color: string, description?: string, notes?: string): Workspace {
    const ws: Workspace = {
      id: `ws_${Date.now()}`,
      name,
      icon,
      color,
      ...(description ? { description } : {}),
      ...(notes ? { notes } : {}),
      createdAt: new Date().toISOString(),
      order: this.nextOrder(),
      lastSyncedOrder: this.nextOrder(),
    };
    this.append(ws);
    return ws;
  }

  duplicate(id: string): Workspace | null {
    const source = this.get(id);
    if (!source) return null;
    const copy: Workspace = {
      ...source,
      id: `ws_${Date.now()}`,
      name: `${source.name} (Copy)`,
      createdAt: new Date().toISOString(),
      favoriteToolIds: [...(source.favoriteToolIds ?? [])],
      order: this.nextOrder(),
      lastSyncedOrder: this.nextOrder(),
    };
    delete copy.role;
    delete copy.ownerId;
    delete copy.memberCount;
    delete copy.isShared;
    delete copy.shareCode;
    this.append(copy);
    return copy;
  }

  private nextOrder(): number {
    return this.list().reduce((max, w) => Math.max(max, (w.order ?? 0) + 1), 0);
  }

  private append(ws: Workspace): void {
    this.setList([...this.list(), ws]);
    this.setActive(ws.id);
    logSingleCall(this.api.addWorkspace(workspacePayload(ws)), `workspace ${ws.id}`);
  }

  update(id: string, partial: Partial<Workspace>): void {
    if (!this.get(id)) return;
    this.setList(this.list().map((w) => (w.id === id ? { ...w, ...partial, id } : w)));
    logSingleCall(this.api.updateWorkspace(id, withoutDeviceFields(partial)), `workspace ${id}`);
  }

  /** Local merge only (device state, service answers). */
  updateWorkspaceState(id: string, partial: Partial<Workspace>): void {
    this.setList(this.list().map((w) => (w.id === id ? { ...w, ...partial, id } : w)));
  }

  setActive(id: string): void {
    this.activeId.set(id);
    this.persist('active');
  }

  toggleFavoriteTool(toolId: string): void {
    const active = this.activeWorkspace();
    if (!this.get(active.id)) return;
    const ids = active.favoriteToolIds ?? [];
    const next = ids.includes(toolId) ? ids.filter((t) => t !== toolId) : [...ids, toolId];
    this.updateWorkspaceState(active.id, { favoriteToolIds: next });
  }

  /**
   * Owners delete (with a tombstone until the service confirms); anyone else leaves. The
   * projects of the workspace are the caller's business.
   */
  remove(id: string): void {
    const ws = this.get(id);
    if (!ws) return;
    const leaving = !!ws.role && ws.role !== 'Owner';
    this.dropLocally(id);
    if (leaving) {
      console.info('[WorkspaceStore] Leaving shared workspace:', id);
      logSingleCall(this.api.leaveWorkspace(id), `workspace ${id}`);
    } else {
      this.addTombstone(id);
      const request = this.api.removeWorkspace(id);
      request.then(
        () => this.removeTombstone(id),
        () => undefined,
      );
      logSingleCall(request, `workspace ${id}`, true);
    }
    this.removals.next({ id, left: leaving });
  }

  /** Takes a workspace the user no longer belongs to off this device, without any request. */
  forget(id: string): void {
    if (!this.get(id)) return;
    this.dropLocally(id);
    this.removals.next({ id, left: true });
  }

  private dropLocally(id: string): void {
    const rest = this.list().filter((w) => w.id !== id);
    this.setList(rest.length ? rest : [placeholderWorkspace()]);
    if (this.activeId() === id) this.setActive(this.workspaces()[0]?.id ?? '');
  }

  private addTombstone(id: string): void {
    if (this.deletedIds().includes(id)) return;
    this.deletedIds.update((ids) => [...ids, id]);
    this.persist('list');
  }

  removeTombstone(id: string): void {
    if (!this.deletedIds().includes(id)) return;
    this.deletedIds.update((ids) => ids.filter((x) => x !== id));
    this.persist('list');
  }

  reorderWorkspaces(from: number, to: number): void {
    const numbers = moveAndRenumber(this.workspaces(), from, to);
    if (!numbers) return;
    const changed = this.list().filter((w) => (w.order ?? 0) !== numbers.get(w.id));
    if (!changed.length) return;
    this.setList(this.list().map((w) => ({ ...w, order: numbers.get(w.id) ?? w.order })));
    for (const w of changed) {
      const order = numbers.get(w.id)!;
      const request = this.api.updateWorkspace(w.id, { order });
      request.then(
        () => this.markOrderSynced(new Map([[w.id, order]])),
        () => undefined,
      );
      logSingleCall(request, `workspace ${w.id}`);
    }
  }

  /** Records that the service now has these orders (only if the order was not moved again). */
  markOrderSynced(orders: ReadonlyMap<string, number>): void {
    let touched = false;
    const next = this.list().map((w) => {
      const order = orders.get(w.id);
      if (order === undefined || (w.order ?? 0) !== order || w.lastSyncedOrder === order) return w;
      touched = true;
      return { ...w, lastSyncedOrder: order };
    });
    if (touched) this.setList(next);
  }

  /** Merges the service's list (see mergeWorkspaces); answers the ids that left this device. */
  syncWithCloud(server: readonly Workspace[]): string[] {
    const result = mergeWorkspaces(
      this.list(),
      server,
      new Set(this.deletedIds()),
      this.activeId(),
    );
    const { updated, inserted, remotelyDeleted, localKept } = result.counts;
    console.info(
      `[WorkspaceStore] syncWithCloud: ${updated} updated, ${inserted} inserted, ${remotelyDeleted} remotely deleted, ${localKept} local-only kept.`,
    );
    this.setList(result.list);
    if (result.activeId !== this.activeId() || !this.get(result.activeId)) {
      this.setActive(
        this.get(result.activeId) ? result.activeId : (this.workspaces()[0]?.id ?? ''),
      );
    }
    for (const id of result.removedIds) this.removals.next({ id, left: true });
    return result.removedIds;
  }

  /** Renames the placeholder to the user's main workspace (active id and tombstones included). */
  migrateDefaultId(newId: string): void {
    if (this.get(DEFAULT_WORKSPACE_ID)) {
      if (this.get(newId)) {
        this.setList(this.list().filter((w) => w.id !== DEFAULT_WORKSPACE_ID));
      } else {
        this.setList(
          this.list().map((w) => (w.id === DEFAULT_WORKSPACE_ID ? { ...w, id: newId } : w)),
        );
      }
    }
    if (this.activeId() === DEFAULT_WORKSPACE_ID) this.setActive(newId);
    if (this.deletedIds().includes(DEFAULT_WORKSPACE_ID)) {
      this.deletedIds.update((ids) => ids.map((x) => (x === DEFAULT_WORKSPACE_ID ? newId : x)));
      this.persist('list');
    }
  }

  /** The user's main workspace, made active. */
  createDefaultWorkspace(id: string): Workspace {
    const existing = this.get(id);
    if (existing) {
      this.setActive(id);
      return existing;
    }
    const ws: Workspace = {
      id,
      name: 'My Workspace',
      icon: 'layers',
      color: 'purple',
      createdAt: new Date().toISOString(),
      order: 0,
      lastSyncedOrder: 0,
    };
    this.setList([...this.list().filter((w) => w.id !== DEFAULT_WORKSPACE_ID), ws]);
    this.setActive(id);
    return ws;
  }
}
