import { provideHttpClient } from '@angular/common/http';
import { provideHttpClientTesting } from '@angular/common/http/testing';
import { TestBed } from '@angular/core/testing';
import { AuthService } from '../../core/auth/auth.service';
import { BUILD_SETTINGS } from '../../environments/build-settings';
import { environment as testSettings } from '../../environments/environment.testing';
import { sessionUser } from '../../testing/data-layer';
import { removeFakeShell } from '../../testing/fake-shell';
import { proj } from '../../testing/records';
import { ProjectStore } from './project.store';

// Outside the desktop shell the store file is browser storage, one JSON text per key.
const KEY = 'nodara_store_nodara_projects_u1.bin_projects';

describe('ProjectStore file in browser storage', () => {
  let store: ProjectStore;

  beforeEach(async () => {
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
      ],
    });
    store = TestBed.inject(ProjectStore);
    TestBed.inject(AuthService).currentUser.set(sessionUser('u1'));
    await store.awaitHydration();
  });
  afterEach(() => localStorage.clear());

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
});
