export type WorkspaceRole = 'Owner' | 'Admin' | 'Member';

export interface Workspace {
  id: string;
  name: string;
  icon: string;
  color: string;
  description?: string;
  notes?: string;
  createdAt: string;
  order?: number;
  lastSyncedOrder: number;
  role?: WorkspaceRole | string;
  ownerId?: string;
  memberCount?: number;
  isShared?: boolean;
  shareCode?: string;
  favoriteToolIds?: string[];
  isDeleted?: boolean;
}

/** Stands in for "no workspace yet" until the first sync renames it to the user's main one. */
export const DEFAULT_WORKSPACE_ID = '__default__';
/** Shown when the list is empty; never stored. */
export const EMPTY_WORKSPACE_ID = '__empty__';

export function placeholderWorkspace(now = new Date()): Workspace {
  return {
    id: DEFAULT_WORKSPACE_ID,
    name: 'My Workspace',
    icon: 'layers',
    color: 'purple',
    createdAt: now.toISOString(),
    order: 0,
    lastSyncedOrder: 0,
  };
}

export const EMPTY_WORKSPACE: Workspace = {
  id: EMPTY_WORKSPACE_ID,
  name: 'No Workspace',
  icon: 'layers',
  color: 'purple',
  createdAt: new Date(0).toISOString(),
  lastSyncedOrder: 0,
};

/** "ws_main_" followed by the user id with every non-alphanumeric character removed. */
export function mainWorkspaceId(userId: string): string {
  return `ws_main_${userId.replace(/[^A-Za-z0-9]/g, '')}`;
}

export function orderOf(record: { order?: number | null }): number {
  return typeof record.order === 'number' ? record.order : 0;
}

/** A stable sort by `order` (missing counts as 0). */
export function sortByOrder<T extends { order?: number | null }>(list: readonly T[]): T[] {
  return list
    .map((item, index) => ({ item, index }))
    .sort((a, b) => orderOf(a.item) - orderOf(b.item) || a.index - b.index)
    .map((e) => e.item);
}

/** An unconfirmed reorder: the local position the service does not know yet. */
export function hasPendingOrder(record: { order?: number; lastSyncedOrder?: number }): boolean {
  return orderOf(record) !== (record.lastSyncedOrder ?? 0);
}

export function randomBase36(length: number): string {
  const bytes = new Uint8Array(length);
  crypto.getRandomValues(bytes);
  return Array.from(bytes, (b) => (b % 36).toString(36)).join('');
}

export type WorkspacePayload = Omit<Workspace, 'favoriteToolIds'> & {
  ownerId: string;
  shareCode: string;
};

/** What the service receives for a new workspace: no device-only fields, a share code. */
export function workspacePayload(ws: Workspace): WorkspacePayload {
  // eslint-disable-next-line @typescript-eslint/no-unused-vars
  const { favoriteToolIds, ...rest } = ws;
  return { ...rest, ownerId: '', shareCode: ws.shareCode || `sync_${randomBase36(10)}` };
}

export function withoutDeviceFields(partial: Partial<Workspace>): Partial<Workspace> {
  // eslint-disable-next-line @typescript-eslint/no-unused-vars
  const { favoriteToolIds, ...rest } = partial;
  return rest;
}

/** Moves one item from `from` to `to` and numbers the list from 0. */
export function moveAndRenumber<T extends { id: string }>(
  sorted: readonly T[],
  from: number,
  to: number,
): Map<string, number> | null {
  if (from < 0 || from >= sorted.length || to < 0 || to >= sorted.length) return null;
  const list = [...sorted];
  const [moved] = list.splice(from, 1);
  list.splice(to, 0, moved);
  return new Map(list.map((item, i) => [item.id, i]));
}
