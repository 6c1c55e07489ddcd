import { TestBed } from '@angular/core/testing';
import { setupDataLayer } from '../../testing/data-layer';
import { removeFakeShell } from '../../testing/fake-shell';
import { CollectionRecordStore } from './collection-records.store';
import { CollectionRecord } from './collection.model';

const col = (id: string, extra: Partial<CollectionRecord> = {}): CollectionRecord => ({
  id,
  name: id,
  workspaceId: 'w',
  folders: [],
  requests: [],
  ...extra,
});

describe('CollectionRecordStore', () => {
  let env: ReturnType<typeof setupDataLayer>;
  let store: CollectionRecordStore;

  beforeEach(async () => {
    vi.spyOn(console, 'info').mockImplementation(() => undefined);
    env = setupDataLayer();
    store = TestBed.inject(CollectionRecordStore);
    env.storeFile('nodara_api_collections_u1.bin').set('collections', [col('a')]);
    env.signIn('u1');
    await store.awaitHydration();
  });
  afterEach(() => removeFakeShell());

  it('sends whole records, keeps the tombstone after a confirmed delete, and writes only the user file', async () => {
    store.addCollection(col('b'));
    store.updateCollection('a', { name: 'renamed' });
    store.updateCollection('missing', { name: 'x' });
    store.removeCollection('b');
    await env.cloud.settle();
    expect(
      env.cloud.requests.map((r) => [r.method, r.path, (r.body as CollectionRecord | null)?.name]),
    ).toEqual([
      ['POST', '/api/apiclient/collection', 'b'],
      ['PUT', '/api/apiclient/collection/a', 'renamed'],
      ['DELETE', '/api/apiclient/collection/b', undefined],
    ]);
    expect(store.deletedIds()).toEqual(['b']);
    await store.flushWrites();
    const file = env.storeFile('nodara_api_collections_u1.bin');
    expect((file.get('collections') as CollectionRecord[]).map((c) => c.name)).toEqual(['renamed']);
    expect(file.get('deletedIds')).toEqual(['b']);

    env.auth.currentUser.set(null);
    await store.awaitHydration();
    expect(store.collections()).toEqual([]);
  });
});
