import { provideHttpClient } from '@angular/common/http';
import { provideHttpClientTesting } from '@angular/common/http/testing';
import { TestBed } from '@angular/core/testing';
import { AuthService } from '../../core/auth/auth.service';
import { BUILD_SETTINGS } from '../../environments/build-settings';
import { environment as testSettings } from '../../environments/environment.testing';
import { sessionUser } from '../../testing/data-layer';
import { removeFakeShell } from '../../testing/fake-shell';
import { proj } from '../../testing/records';
import { STORE_WRITE_SPACING_MS } from '../workspaces';
import { ProjectStore } from './project.store';

// Outside the desktop shell the store file is browser storage, one JSON text per key.
const FILE = 'nodara_store_nodara_projects_u1.bin_';
const KEY = `${FILE}projects`;
const realSetItem = Storage.prototype.setItem;

describe('ProjectStore file in browser storage', () => {
  let store: ProjectStore;
  // Keys written to browser storage, in order.
  let writes: string[];

  async function setUp(providers: object[] = []) {
    vi.restoreAllMocks();
    removeFakeShell();
    localStorage.clear();
    vi.spyOn(console, 'info').mockImplementation(() => undefined);
    localStorage.setItem(
      KEY,
      JSON.stringify([
        proj('a', {
          order: 0,
          environments: [{ name: 'Prod', url: 'https://a.example', branch: 'main' }],
        }),
        proj('b', { order: 1, toolIds: ['node'] }),
        proj('c', { order: 2, description: 'Ünïcode "quoted" \\ text' }),
      ]),
    );
    TestBed.configureTestingModule({
      providers: [
        { provide: BUILD_SETTINGS, useValue: testSettings },
        provideHttpClient(),
        provideHttpClientTesting(),
        ...providers,
      ],
    });
    store = TestBed.inject(ProjectStore);
    TestBed.inject(AuthService).currentUser.set(sessionUser('u1'));
    await store.awaitHydration();
    writes = [];
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (
      this: Storage,
      key: string,
      value: string,
    ) {
      writes.push(key.replace(FILE, ''));
      realSetItem.call(this, key, value);
    });
  }
  beforeEach(() => setUp());
  afterEach(() => {
    vi.restoreAllMocks();
    localStorage.clear();
  });

  const stored = () => localStorage.getItem(KEY);

  it('writes exactly the JSON of the current list after each change, reusing nothing stale', async () => {
    const steps: [string, object][] = [
      ['b', { isDirty: true }],
      ['c', { name: 'renamed', needsPush: true }],
      ['b', { isDirty: false }],
      ['a', { environments: [] }],
    ];
    for (const [id, partial] of steps) {
      store.updateProjectState(id, partial);
      await store.flushWrites();
      expect(stored()).toBe(JSON.stringify(store.projects()));
    }
    expect(JSON.parse(stored()!).map((p: { id: string; name: string }) => p.name)).toEqual([
      'a',
      'b',
      'renamed',
    ]);
  });

  it('a removed project leaves the file, an added one joins it', async () => {
    store.removeProject('b');
    await store.flushWrites();
    expect(stored()).toBe(JSON.stringify(store.projects()));
    expect(JSON.parse(stored()!).map((p: { id: string }) => p.id)).toEqual(['a', 'c']);
  });

  it('opening a project writes the recent list alone, not the project list', async () => {
    store.trackProjectAccess('b');
    await store.flushWrites();
    expect(writes).toEqual(['recentProjectIds']);
    expect(JSON.parse(localStorage.getItem(`${FILE}recentProjectIds`)!)).toEqual(['b']);
  });

  describe('with changes soon after a write', () => {
    // Long enough that only the store's own triggers write a change made after another's write.
    beforeEach(async () => {
      TestBed.resetTestingModule();
      await setUp([{ provide: STORE_WRITE_SPACING_MS, useValue: 60_000 }]);
    });

    it('a lone change is written at once; a burst after it goes to the file together', async () => {
      store.updateProjectState('a', { isDirty: true });
      await store.flushWrites();
      expect(writes.filter((k) => k === 'projects')).toHaveLength(1);
      for (const [i, id] of ['a', 'b', 'c', 'b'].entries()) {
        store.updateProjectState(id, { needsPush: i % 2 === 0 });
        await new Promise((r) => setTimeout(r, 0));
      }
      expect(writes.filter((k) => k === 'projects')).toHaveLength(1);
      await store.flushWrites();
      expect(writes.filter((k) => k === 'projects')).toHaveLength(2);
      expect(stored()).toBe(JSON.stringify(store.projects()));
    });

    it('what is pending is written when the page is hidden or closed', async () => {
      store.updateProjectState('a', { isDirty: true });
      await store.flushWrites();
      store.updateProjectState('b', { isDirty: true });
      await Promise.resolve();
      expect(stored()).not.toBe(JSON.stringify(store.projects()));
      window.dispatchEvent(new Event('pagehide'));
      // Only the page's own remaining work runs now: the store's timer is a minute away.
      await new Promise((r) => setTimeout(r, 0));
      expect(stored()).toBe(JSON.stringify(store.projects()));
    });

    it("a change right before the user signs out still reaches that user's file", async () => {
      store.updateProjectState('a', { isDirty: true });
      await store.flushWrites();
      store.updateProjectState('c', { name: 'last words' });
      TestBed.inject(AuthService).currentUser.set(null);
      await store.awaitHydration();
      await store.flushWrites();
      expect(store.projects()).toEqual([]);
      expect(JSON.parse(stored()!).map((p: { name: string }) => p.name)).toContain('last words');
    });
  });
});
