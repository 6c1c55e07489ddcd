import { mergeWorkspaces } from './workspace-merge';
import { DEFAULT_WORKSPACE_ID, Workspace } from './workspace.model';
import { ws } from '../../testing/records';

interface Case {
  name: string;
  local: Workspace[];
  server: Workspace[];
  tombstones?: string[];
  active?: string;
  expectIds: string[];
  expectActive?: string;
  check?: (byId: Map<string, Workspace>) => void;
  counts?: Partial<ReturnType<typeof mergeWorkspaces>['counts']>;
}

const cases: Case[] = [
  {
    name: 'the service wins for shared fields',
    local: [ws('a', { name: 'Old', color: 'red', description: 'old text' })],
    server: [ws('a', { name: 'New', color: 'blue', role: 'Admin', memberCount: 3 })],
    expectIds: ['a'],
    check: (m) =>
      expect(m.get('a')).toMatchObject({
        name: 'New',
        color: 'blue',
        description: undefined,
        role: 'Admin',
        memberCount: 3,
      }),
    counts: { updated: 1, inserted: 0 },
  },
  {
    name: 'local notes, role and sharing stay when the service has none',
    local: [ws('a', { notes: 'mine', role: 'Owner', isShared: true, favoriteToolIds: ['t'] })],
    server: [ws('a')],
    expectIds: ['a'],
    check: (m) =>
      expect(m.get('a')).toMatchObject({
        notes: 'mine',
        role: 'Owner',
        isShared: true,
        favoriteToolIds: ['t'],
      }),
  },
  {
    name: 'a workspace only this device has is kept',
    local: [ws('local-only'), ws('a')],
    server: [ws('a')],
    expectIds: ['local-only', 'a'],
    counts: { localKept: 1, updated: 1 },
  },
  {
    name: 'a new service workspace is appended with its order confirmed',
    local: [ws('a')],
    server: [ws('a'), ws('b', { order: 4 })],
    expectIds: ['a', 'b'],
    check: (m) => expect(m.get('b')).toMatchObject({ order: 4, lastSyncedOrder: 4 }),
    counts: { inserted: 1 },
  },
  {
    name: 'a workspace deleted locally is not brought back',
    local: [ws('a')],
    server: [ws('a'), ws('gone')],
    tombstones: ['gone'],
    expectIds: ['a'],
  },
  {
    name: 'a workspace the service deleted leaves this device',
    local: [ws('a'), ws('b')],
    server: [ws('a'), ws('b', { isDeleted: true })],
    expectIds: ['a'],
    counts: { remotelyDeleted: 1 },
  },
  {
    name: 'an unconfirmed reorder keeps its local position',
    local: [ws('a', { order: 3, lastSyncedOrder: 1 })],
    server: [ws('a', { order: 0 })],
    expectIds: ['a'],
    check: (m) => expect(m.get('a')).toMatchObject({ order: 3, lastSyncedOrder: 1 }),
  },
  {
    name: 'a confirmed order follows the service',
    local: [ws('a', { order: 1, lastSyncedOrder: 1 })],
    server: [ws('a', { order: 5 })],
    expectIds: ['a'],
    check: (m) => expect(m.get('a')).toMatchObject({ order: 5, lastSyncedOrder: 5 }),
  },
  {
    name: 'the placeholder goes once the service lists a workspace, and the active one moves',
    local: [ws(DEFAULT_WORKSPACE_ID)],
    server: [ws('s1'), ws('s2')],
    active: DEFAULT_WORKSPACE_ID,
    expectIds: ['s1', 's2'],
    expectActive: 's1',
  },
  {
    name: 'the placeholder stays when the service lists nothing',
    local: [ws(DEFAULT_WORKSPACE_ID)],
    server: [],
    active: DEFAULT_WORKSPACE_ID,
    expectIds: [DEFAULT_WORKSPACE_ID],
    expectActive: DEFAULT_WORKSPACE_ID,
  },
  {
    name: 'a shared workspace the service stopped listing (membership ended) is dropped',
    local: [ws('theirs', { role: 'Member' }), ws('mine', { role: 'Owner' })],
    server: [],
    expectIds: ['mine'],
    counts: { remotelyDeleted: 1, localKept: 1 },
  },
];

describe('mergeWorkspaces', () => {
  it.each(cases)('$name', (c) => {
    const result = mergeWorkspaces(c.local, c.server, new Set(c.tombstones ?? []), c.active ?? 'a');
    expect(result.list.map((w) => w.id)).toEqual(c.expectIds);
    if (c.expectActive) expect(result.activeId).toBe(c.expectActive);
    c.check?.(new Map(result.list.map((w) => [w.id, w])));
    if (c.counts) expect(result.counts).toMatchObject(c.counts);
    expect(result.list.some((w) => w.isDeleted)).toBe(false);
  });
});
