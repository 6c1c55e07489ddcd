import { hasPendingOrder, orderOf } from '../workspaces';
import { DEFAULT_IDE, Project, isBlank } from './project.model';

export interface ProjectMergeResult {
  list: Project[];
  removedIds: string[];
  counts: { updated: number; inserted: number; deleted: number; localKept: number };
}

const TAKE_WHEN_PRESENT = [
  'type',
  'icon',
  'workspaceId',
  'sshHost',
  'remotePath',
  'environments',
  'toolIds',
  'productionUrl',
  'documentationUrl',
  'customStartCommand',
  'description',
] as const;

/**
 * Merges the service's projects: the service wins for shared fields, this device keeps its
 * folder and git state, local-only projects stay, and projects the service deleted (or whose
 * workspace it deleted) leave this device's list — their folders are never touched.
 */
export function mergeProjects(
  local: readonly Project[],
  server: readonly Project[],
  tombstones: ReadonlySet<string>,
  deletedWorkspaceIds: ReadonlySet<string> = new Set(),
): ProjectMergeResult {
  const remoteDeleted = new Set(server.filter((p) => p.isDeleted).map((p) => p.id));
  const gone = (p: Project) =>
    remoteDeleted.has(p.id) || (!!p.workspaceId && deletedWorkspaceIds.has(p.workspaceId));
  const counts = { updated: 0, inserted: 0, deleted: 0, localKept: 0 };
  const removedIds: string[] = [];
  const list: Project[] = [];
  const index = new Map<string, number>();

  for (const p of local) {
    if (gone(p)) {
      removedIds.push(p.id);
      counts.deleted++;
      continue;
    }
    index.set(p.id, list.length);
    list.push(p);
  }
  const listed = new Set<string>();
  for (const remote of server) {
    if (remote.isDeleted || tombstones.has(remote.id) || gone(remote)) continue;
    if (removedIds.includes(remote.id)) continue;
    listed.add(remote.id);
    const at = index.get(remote.id);
    if (at === undefined) {
      index.set(remote.id, list.length);
      list.push(fromServer(remote));
      counts.inserted++;
    } else {
      list[at] = takeServerFields(list[at], remote);
      counts.updated++;
    }
  }
  counts.localKept = list.filter((p) => !listed.has(p.id)).length;
  return { list, removedIds, counts };
}

function fromServer(remote: Project): Project {
  // eslint-disable-next-line @typescript-eslint/no-unused-vars
  const { isDeleted, ...rest } = remote;
  return {
    ...rest,
    path: '',
    status: 'idle',
    isCloned: false,
    isDirty: false,
    needsPush: false,
    ide: remote.ide || 'none',
    lastSyncedOrder: orderOf(remote),
  };
}

function takeServerFields(mine: Project, remote: Project): Project {
  const next: Project = {
    ...mine,
    name: remote.name,
    stack: remote.stack,
    repoUrl: remote.repoUrl,
  };
  for (const key of TAKE_WHEN_PRESENT) {
    const value = remote[key];
    if (value !== undefined && value !== null)
      (next as unknown as Record<string, unknown>)[key] = value;
  }
  if (!hasPendingOrder(mine)) {
    next.order = orderOf(remote);
    next.lastSyncedOrder = orderOf(remote);
  }
  const hasPath = !isBlank(mine.path);
  next.isCloned = hasPath ? mine.isCloned : false;
  next.ide = hasPath && (!mine.ide || mine.ide === 'none') ? DEFAULT_IDE : mine.ide || 'none';
  return next;
}
