import { mergeProjects } from './project-merge';
import { Project } from './project.model';
import { proj } from '../../testing/records';

interface Case {
  name: string;
  local: Project[];
  server: Project[];
  tombstones?: string[];
  deadWorkspaces?: string[];
  ids: string[];
  check?: (m: Map<string, Project>) => void;
}

const cloned = {
  path: '/work/app',
  isCloned: true,
  isDirty: true,
  needsPush: true,
  status: 'running' as const,
};

const cases: Case[] = [
  {
    name: 'the service wins for shared fields; this device keeps its folder and git state',
    local: [proj('a', { ...cloned, name: 'old', stack: 'unknown', ide: 'code', repoUrl: 'x' })],
    server: [
      proj('a', { name: 'new', stack: 'go', path: '/elsewhere', isCloned: false, ide: 'zed' }),
    ],
    ids: ['a'],
    check: (m) =>
      expect(m.get('a')).toMatchObject({
        name: 'new',
        stack: 'go',
        repoUrl: undefined,
        path: '/work/app',
        isCloned: true,
        isDirty: true,
        needsPush: true,
        status: 'running',
        ide: 'code',
      }),
  },
  {
    name: 'fields the service leaves out keep their local values',
    local: [proj('a', { description: 'mine', toolIds: ['t'], workspaceId: 'w1' })],
    server: [proj('a', { workspaceId: undefined, icon: undefined as unknown as string })],
    ids: ['a'],
    check: (m) =>
      expect(m.get('a')).toMatchObject({
        description: 'mine',
        toolIds: ['t'],
        workspaceId: 'w1',
        icon: 'code',
      }),
  },
  {
    name: 'without a local folder the project is not cloned, and a folder gets the default IDE',
    local: [
      proj('a', { isCloned: true, path: '  ' }),
      proj('b', { path: '/x', isCloned: true, ide: 'none' }),
    ],
    server: [proj('a'), proj('b')],
    ids: ['a', 'b'],
    check: (m) => {
      expect(m.get('a')!.isCloned).toBe(false);
      expect(m.get('b')!.ide).toBe('antigravity2');
    },
  },
  {
    name: 'a new service project arrives not downloaded and idle',
    local: [],
    server: [
      proj('n', { path: '/server/path', isCloned: true, status: 'running', order: 2, ide: '' }),
    ],
    ids: ['n'],
    check: (m) =>
      expect(m.get('n')).toMatchObject({
        path: '',
        status: 'idle',
        isCloned: false,
        ide: 'none',
        lastSyncedOrder: 2,
      }),
  },
  { name: 'local-only projects stay', local: [proj('mine')], server: [], ids: ['mine'] },
  {
    name: 'a project deleted here is not brought back',
    local: [],
    server: [proj('gone')],
    tombstones: ['gone'],
    ids: [],
  },
  {
    name: 'a project the service deleted leaves the list (its folder is not touched)',
    local: [proj('a', cloned), proj('b')],
    server: [proj('a', { isDeleted: true }), proj('b')],
    ids: ['b'],
  },
  {
    name: 'projects of a workspace the service deleted leave the list',
    local: [proj('a', { workspaceId: 'dead' }), proj('b')],
    server: [proj('c', { workspaceId: 'dead' })],
    deadWorkspaces: ['dead'],
    ids: ['b'],
  },
  {
    name: 'an unconfirmed reorder keeps its position; a confirmed one follows the service',
    local: [
      proj('a', { order: 2, lastSyncedOrder: 0 }),
      proj('b', { order: 1, lastSyncedOrder: 1 }),
    ],
    server: [proj('a', { order: 0 }), proj('b', { order: 7 })],
    ids: ['a', 'b'],
    check: (m) => {
      expect(m.get('a')).toMatchObject({ order: 2, lastSyncedOrder: 0 });
      expect(m.get('b')).toMatchObject({ order: 7, lastSyncedOrder: 7 });
    },
  },
];

describe('mergeProjects', () => {
  it.each(cases)('$name', (c) => {
    const result = mergeProjects(
      c.local,
      c.server,
      new Set(c.tombstones ?? []),
      new Set(c.deadWorkspaces ?? []),
    );
    expect(result.list.map((p) => p.id)).toEqual(c.ids);
    c.check?.(new Map(result.list.map((p) => [p.id, p])));
  });
});
