import { DEFAULT_WORKSPACE_ID, Workspace, hasPendingOrder, orderOf } from './workspace.model';

export interface WorkspaceMergeResult {
  list: Workspace[];
  activeId: string;
  /** Local workspaces dropped because the service no longer has them for this user. */
  removedIds: string[];
  counts: { updated: number; inserted: number; remotelyDeleted: number; localKept: number };
}

const KEEP_LOCAL_WHEN_ABSENT = ['notes', 'role', 'ownerId', 'memberCount', 'isShared'] as const;

/**
 * Merges the service's workspaces into the local list: the service wins for shared fields,
 * local-only workspaces stay (they are uploaded afterwards), tombstones on either side win.
 */
export function mergeWorkspaces(
  local: readonly Workspace[],
  server: readonly Workspace[],
  tombstones: ReadonlySet<string>,
  activeId: string,
): WorkspaceMergeResult {
  const remoteDeleted = new Set(server.filter((w) => w.isDeleted).map((w) => w.id));
  const live = server.filter((w) => !w.isDeleted && !tombstones.has(w.id));
  const liveIds = new Set(live.map((w) => w.id));
  const byId = new Map(local.map((w) => [w.id, w]));
  const counts = { updated: 0, inserted: 0, remotelyDeleted: 0, localKept: 0 };
  const removedIds: string[] = [];

  const merged = new Map<string, Workspace>();
  for (const w of local) {
    if (remoteDeleted.has(w.id) || membershipEnded(w, liveIds)) {
      removedIds.push(w.id);
      counts.remotelyDeleted++;
      console.info('[WorkspaceStore] Removing workspace deleted on the service:', w.id);
      continue;
    }
    merged.set(w.id, w);
  }

  for (const remote of live) {
    const mine = byId.get(remote.id);
    if (!mine) {
      merged.set(remote.id, fromServer(remote));
      counts.inserted++;
      continue;
    }
    if (!merged.has(remote.id)) continue;
    merged.set(remote.id, takeServerFields(mine, remote));
    counts.updated++;
  }
  counts.localKept = [...merged.keys()].filter((id) => !liveIds.has(id)).length;

  let list = [...merged.values()];
  if (live.length > 0 && list.some((w) => w.id !== DEFAULT_WORKSPACE_ID)) {
    list = list.filter((w) => w.id !== DEFAULT_WORKSPACE_ID);
  }
  let active = activeId;
  if (live.length > 0 && (active === DEFAULT_WORKSPACE_ID || active === '')) active = live[0].id;

  return { list, activeId: active, removedIds, counts };
}

/**
 * A workspace this user does not own can only have come from the service; once the service
 * stops listing it, the membership ended and it must not be uploaded as the user's own.
 */
function membershipEnded(w: Workspace, liveIds: ReadonlySet<string>): boolean {
  return !!w.role && w.role !== 'Owner' && !liveIds.has(w.id);
}

function fromServer(remote: Workspace): Workspace {
  // eslint-disable-next-line @typescript-eslint/no-unused-vars
  const { isDeleted, ...rest } = remote;
  return { ...rest, lastSyncedOrder: orderOf(remote) };
}

function takeServerFields(mine: Workspace, remote: Workspace): Workspace {
  const next: Workspace = {
    ...mine,
    name: remote.name ?? mine.name,
    description: remote.description ?? undefined,
    icon: remote.icon ?? mine.icon,
    color: remote.color ?? mine.color,
    shareCode: remote.shareCode ?? mine.shareCode,
  };
  for (const key of KEEP_LOCAL_WHEN_ABSENT) {
    const value = remote[key];
    if (value !== undefined && value !== null)
      (next as unknown as Record<string, unknown>)[key] = value;
  }
  if (!hasPendingOrder(mine)) {
    next.order = orderOf(remote);
    next.lastSyncedOrder = orderOf(remote);
  }
  return next;
}
