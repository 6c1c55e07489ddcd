import { TestBed } from '@angular/core/testing';
import { setupDataLayer } from '../../testing/data-layer';
import { removeFakeShell } from '../../testing/fake-shell';
import { DEFAULT_WORKSPACE_ID, Workspace } from './workspace.model';
import { WorkspaceStore } from './workspace.store';
import { ws } from '../../testing/records';

describe('WorkspaceStore', () => {
  let env: ReturnType<typeof setupDataLayer>;
  let store: WorkspaceStore;

  beforeEach(() => {
    vi.spyOn(console, 'info').mockImplementation(() => undefined);
    env = setupDataLayer();
    store = TestBed.inject(WorkspaceStore);
  });
  afterEach(() => removeFakeShell());

  async function signedInWith(list: Workspace[], extra: Record<string, unknown> = {}) {
    const file = env.storeFile('nodara_workspaces_u1.bin');
    file.set('workspaces', list);
    for (const [k, v] of Object.entries(extra)) file.set(k, v);
    env.signIn('u1');
    await store.awaitHydration();
    return file;
  }

  it("loads each user's own file and never writes one user's changes into another's", async () => {
    const file1 = await signedInWith([ws('a')]);
    env.storeFile('nodara_workspaces_u2.bin').set('workspaces', [ws('b')]);
    store.add('Added', 'code', 'blue');
    await store.flushWrites();
    expect((file1.get('workspaces') as Workspace[]).map((w) => w.name)).toEqual(['a', 'Added']);

    env.signIn('u2');
    await store.awaitHydration();
    expect(store.workspaces().map((w) => w.id)).toEqual(['b']);
    await store.flushWrites();
    expect(
      (env.storeFile('nodara_workspaces_u2.bin').get('workspaces') as Workspace[]).map((w) => w.id),
    ).toEqual(['b']);
    expect((file1.get('workspaces') as Workspace[]).length).toBe(2);

    env.auth.currentUser.set(null);
    await store.awaitHydration();
    expect(store.workspaces().map((w) => [w.id, w.name])).toEqual([
      [DEFAULT_WORKSPACE_ID, 'My Workspace'],
    ]);
    await env.cloud.settle();
  });

  it('moves the data of the older shared file into the per-user file once', async () => {
    const legacy = env.storeFile('nodara_workspaces.bin');
    legacy.set('workspaces', [ws('old', { order: 3 })]);
    legacy.set('activeId', 'old');
    legacy.set('deletedIds', ['x']);
    env.signIn('u1');
    await store.awaitHydration();
    expect(store.workspaces().map((w) => w.id)).toEqual(['old']);
    expect(store.activeId()).toBe('old');
    expect(store.deletedIds()).toEqual(['x']);
    expect(env.storeFile('nodara_workspaces_u1.bin').get('workspaces')).toEqual([
      ws('old', { order: 3 }),
    ]);
    expect(legacy.has('workspaces')).toBe(false);
  });

  it.each([
    [{ order: 3 }, 3],
    [{ order: 3, lastSyncedOrder: 1 }, 1],
    [{}, 0],
  ])('a stored workspace %j loads with lastSyncedOrder %i', async (stored, expected) => {
    const record = { ...ws('a'), ...stored } as Partial<Workspace>;
    delete record.lastSyncedOrder;
    if ('lastSyncedOrder' in stored) record.lastSyncedOrder = stored.lastSyncedOrder;
    if (!('order' in stored)) delete record.order;
    await signedInWith([record as Workspace]);
    expect(store.get('a')!.lastSyncedOrder).toBe(expected);
  });

  it.each([
    { role: undefined, call: 'DELETE /api/workspace/w', tombstone: true },
    { role: 'Owner', call: 'DELETE /api/workspace/w', tombstone: true },
    { role: 'Admin', call: 'DELETE /api/workspace/w/leave', tombstone: false },
    { role: 'Member', call: 'DELETE /api/workspace/w/leave', tombstone: false },
  ])('removing a workspace with role $role sends $call', async ({ role, call, tombstone }) => {
    await signedInWith([ws('w', { role }), ws('other', { order: 1 })], { activeId: 'w' });
    env.cloud.route = () => ({ status: 503 });
    store.remove('w');
    expect(store.workspaces().map((w) => w.id)).toEqual(['other']);
    expect(store.activeId()).toBe('other');
    expect(store.deletedIds()).toEqual(tombstone ? ['w'] : []);
    await env.cloud.settle();
    expect(env.cloud.calls()).toEqual([call]);
    expect(store.deletedIds()).toEqual(tombstone ? ['w'] : []);
  });

  it('clears the tombstone once the service confirms the delete, and the last workspace leaves the placeholder', async () => {
    await signedInWith([ws('w')], { activeId: 'w' });
    store.remove('w');
    expect(store.workspaces().map((w) => [w.id, w.name])).toEqual([
      [DEFAULT_WORKSPACE_ID, 'My Workspace'],
    ]);
    expect(store.activeId()).toBe(DEFAULT_WORKSPACE_ID);
    await env.cloud.settle();
    expect(store.deletedIds()).toEqual([]);
  });

  it('reorders, sends each moved order and confirms only what the service accepted', async () => {
    await signedInWith([
      ws('a', { order: 0 }),
      ws('b', { order: 1, lastSyncedOrder: 1 }),
      ws('c', { order: 2, lastSyncedOrder: 2 }),
    ]);
    env.cloud.route = (r) => (r.path === '/api/workspace/b' ? { status: 500 } : undefined);
    store.reorderWorkspaces(0, 2);
    expect(store.workspaces().map((w) => w.id)).toEqual(['b', 'c', 'a']);
    await env.cloud.settle();
    expect(env.cloud.requests.map((r) => [r.path, r.body])).toEqual([
      ['/api/workspace/a', { order: 2 }],
      ['/api/workspace/b', { order: 0 }],
      ['/api/workspace/c', { order: 1 }],
    ]);
    const orders = (id: string) => [store.get(id)!.order, store.get(id)!.lastSyncedOrder];
    expect([orders('a'), orders('b'), orders('c')]).toEqual([
      [2, 2],
      [0, 1],
      [1, 1],
    ]);
    store.reorderWorkspaces(0, 7);
    expect(store.workspaces().map((w) => w.id)).toEqual(['b', 'c', 'a']);
  });

  it('sends a new workspace without device-only fields and with a share code', async () => {
    await signedInWith([]);
    const created = store.add('New', 'code', 'blue', 'desc');
    store.toggleFavoriteTool('tool-1');
    const copy = store.duplicate(created.id)!;
    expect(copy.name).toBe('New (Copy)');
    expect(copy.favoriteToolIds).toEqual(['tool-1']);
    expect(store.activeId()).toBe(copy.id);
    await env.cloud.settle();
    const body = env.cloud.bodyOf('POST', '/api/workspace') as Record<string, unknown>;
    expect(body).toMatchObject({ id: created.id, name: 'New', ownerId: '', description: 'desc' });
    expect(body['shareCode']).toMatch(/^sync_[0-9a-z]+$/);
    expect(body).not.toHaveProperty('favoriteToolIds');
  });
});
