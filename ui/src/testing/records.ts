import type { Project } from '../features/projects';
import type { Workspace } from '../features/workspaces';

/** A plain workspace record for store and merge tests; `extra` overrides any field. */
export const ws = (id: string, extra: Partial<Workspace> = {}): Workspace => ({
  id,
  name: id,
  icon: 'layers',
  color: 'purple',
  createdAt: '2026-01-01T00:00:00.000Z',
  order: 0,
  lastSyncedOrder: 0,
  ...extra,
});

/** A plain, never-downloaded project record in workspace "w"; `extra` overrides any field. */
export const proj = (id: string, extra: Partial<Project> = {}): Project => ({
  id,
  name: id,
  path: '',
  stack: 'node',
  status: 'idle',
  type: 'remote',
  icon: 'code',
  ide: 'none',
  workspaceId: 'w',
  isCloned: false,
  isDirty: false,
  needsPush: false,
  order: 0,
  lastSyncedOrder: 0,
  ...extra,
});
