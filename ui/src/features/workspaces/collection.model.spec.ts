import { CollectionRecord, mergeCollections } from './collection.model';

const col = (id: string, extra: Partial<CollectionRecord> = {}): CollectionRecord => ({
  id,
  name: id,
  workspaceId: 'w',
  folders: [],
  requests: [],
  ...extra,
});

describe('mergeCollections', () => {
  it.each([
    {
      name: 'known collections take name, folders and requests; order and project stay local',
      local: [col('a', { order: 3, projectId: 'p1', name: 'old' })],
      server: [col('a', { order: 0, projectId: 'p2', name: 'new', requests: [{ id: 'r' }] })],
      ids: ['a'],
      check: (a: CollectionRecord) =>
        expect(a).toMatchObject({
          name: 'new',
          order: 3,
          projectId: 'p1',
          requests: [{ id: 'r' }],
        }),
    },
    {
      name: 'a new service collection is appended whole, local-only ones stay',
      local: [col('mine')],
      server: [col('b')],
      ids: ['mine', 'b'],
    },
    {
      name: 'a collection deleted here is not brought back',
      local: [],
      server: [col('gone')],
      tombstones: ['gone'],
      ids: [],
    },
    {
      name: 'a collection the service deleted is removed here',
      local: [col('a'), col('b')],
      server: [col('b', { isDeleted: true })],
      ids: ['a'],
      removed: ['b'],
    },
    {
      name: 'collections of a workspace the service deleted are removed here',
      local: [col('a', { workspaceId: 'dead' }), col('b')],
      server: [col('c', { workspaceId: 'dead' })],
      deadWorkspaces: ['dead'],
      ids: ['b'],
      removed: ['a'],
    },
  ])('$name', (c) => {
    const result = mergeCollections(
      c.local,
      c.server,
      new Set(c.tombstones ?? []),
      new Set(c.deadWorkspaces ?? []),
    );
    expect(result.list.map((x) => x.id)).toEqual(c.ids);
    expect(result.removedIds).toEqual(c.removed ?? []);
    if (c.check) c.check(result.list[0]);
  });
});
