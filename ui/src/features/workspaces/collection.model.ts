/** A saved API-client collection; the service stores the whole record. */
export interface CollectionRecord {
  id: string;
  name: string;
  workspaceId: string;
  projectId?: string;
  folders: unknown[];
  requests: Record<string, unknown>[];
  order?: number;
  isDeleted?: boolean;
  [key: string]: unknown;
}

export interface CollectionMergeResult {
  list: CollectionRecord[];
  removedIds: string[];
}

/**
 * Merges the service's collections: new ones are appended whole, known ones take the service's
 * name, folders and requests (order and assignment stay local), and collections the service
 * deleted — or whose workspace it deleted — leave this device as well.
 */
export function mergeCollections(
  local: readonly CollectionRecord[],
  server: readonly CollectionRecord[],
  tombstones: ReadonlySet<string>,
  deletedWorkspaceIds: ReadonlySet<string> = new Set(),
): CollectionMergeResult {
  const remoteDeleted = new Set(server.filter((c) => c.isDeleted).map((c) => c.id));
  const removedIds: string[] = [];
  const list: CollectionRecord[] = [];
  const index = new Map<string, number>();
  for (const c of local) {
    if (remoteDeleted.has(c.id) || deletedWorkspaceIds.has(c.workspaceId)) {
      removedIds.push(c.id);
      continue;
    }
    index.set(c.id, list.length);
    list.push(c);
  }
  for (const remote of server) {
    if (remote.isDeleted || tombstones.has(remote.id) || remoteDeleted.has(remote.id)) continue;
    if (deletedWorkspaceIds.has(remote.workspaceId)) continue;
    const at = index.get(remote.id);
    if (at === undefined) {
      if (removedIds.includes(remote.id)) continue;
      index.set(remote.id, list.length);
      list.push({ ...remote });
    } else {
      list[at] = {
        ...list[at],
        name: remote.name,
        folders: remote.folders,
        requests: remote.requests,
      };
    }
  }
  return { list, removedIds };
}
