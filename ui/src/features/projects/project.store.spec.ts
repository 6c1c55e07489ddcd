import { TestBed } from '@angular/core/testing';
import { of, throwError } from 'rxjs';
import { NativeService } from '../../core/native/native.service';
import { setupDataLayer } from '../../testing/data-layer';
import { removeFakeShell } from '../../testing/fake-shell';
import { Workspace, WorkspaceStore } from '../workspaces';
import { Project } from './project.model';
import { ProjectStore } from './project.store';
import { proj } from '../../testing/records';

const cloned = (id: string, extra: Partial<Project> = {}) =>
  proj(id, { path: `/code/${id}`, isCloned: true, type: 'local', ...extra });

interface Deferred {
  resolve: (v: unknown) => void;
  path: string;
}

describe('ProjectStore', () => {
  let env: ReturnType<typeof setupDataLayer>;
  let store: ProjectStore;

  beforeEach(() => {
    vi.spyOn(console, 'info').mockImplementation(() => undefined);
    env = setupDataLayer();
    store = TestBed.inject(ProjectStore);
  });
  afterEach(() => {
    removeFakeShell();
    vi.restoreAllMocks();
  });

  async function signedInWith(projects: Project[]) {
    env.storeFile('nodara_projects_u1.bin').set('projects', projects);
    env.native.handler = (command, args) => {
      if (command === 'is_project_cloned')
        return projects.some((p) => p.path === args['path'] && p.isCloned);
      if (command === 'check_git_status') return { is_dirty: false, needs_push: false };
      return null;
    };
    env.signIn('u1');
    await store.awaitHydration();
    await env.cloud.settle();
  }

  it('loads running and cloning projects as idle', async () => {
    await signedInWith([
      cloned('a', { status: 'running' }),
      cloned('b', { status: 'cloning' }),
      cloned('c', { status: 'error' }),
    ]);
    expect(store.projects().map((p) => p.status)).toEqual(['idle', 'idle', 'error']);
  });

  describe('git-state refresh', () => {
    let held: Deferred[];
    let now: number;

    beforeEach(async () => {
      now = 1_000_000;
      vi.spyOn(Date, 'now').mockImplementation(() => now);
      await signedInWith([
        ...Array.from({ length: 9 }, (_, i) => cloned(`p${i}`)),
        cloned('broken'),
        proj('not-downloaded'),
        cloned('elsewhere', { workspaceId: 'other' }),
      ]);
      held = [];
      env.native.handler = (command, args) =>
        command === 'check_git_status'
          ? new Promise((resolve) => held.push({ resolve, path: String(args['path']) }))
          : null;
    });

    /** Answers the held status checks one batch at a time; answers the largest batch seen. */
    async function answerAll(status: (path: string) => unknown): Promise<number> {
      let largest = 0;
      for (let turn = 0; turn < 100 && (held.length || turn < 3); turn++) {
        largest = Math.max(largest, held.length);
        for (const d of held.splice(0)) {
          const answer = status(d.path);
          d.resolve(answer instanceof Error ? Promise.reject(answer) : answer);
        }
        await new Promise((r) => setTimeout(r, 0));
      }
      return largest;
    }

    it('checks only cloned projects of the workspace, four at a time, and applies the changes at the end', async () => {
      const run = store.verifyWorkspaceGitStatuses('w');
      const largest = await answerAll((path) =>
        path === '/code/broken'
          ? new Error('not a repository')
          : { is_dirty: path === '/code/p3', needs_push: path === '/code/p7' },
      );
      await run;
      expect(largest).toBe(4);
      expect(env.nativeCalls('check_git_status').map((a) => a['path'])).not.toContain(
        '/code/elsewhere',
      );
      expect(env.nativeCalls('check_git_status')).toHaveLength(10);
      const state = (id: string) => [store.get(id)!.isDirty, store.get(id)!.needsPush];
      expect([state('p3'), state('p7'), state('p0'), state('broken')]).toEqual([
        [true, false],
        [false, true],
        [false, false],
        [false, false],
      ]);
    });

    it('runs once when called twice within 3000 ms, and never while a refresh runs', async () => {
      const first = store.verifyWorkspaceGitStatuses('w');
      await new Promise((r) => setTimeout(r, 0));
      const started = env.nativeCalls('check_git_status').length;
      now += 2999;
      await store.verifyWorkspaceGitStatuses('w');
      now += 10_000;
      await store.verifyWorkspaceGitStatuses('w');
      await store.verifyAllGitStatuses();
      expect(env.nativeCalls('check_git_status').length).toBe(started);

      await answerAll(() => ({ is_dirty: false, needs_push: false }));
      await first;
      const afterFirst = env.nativeCalls('check_git_status').length;
      now += 3000;
      const again = store.verifyWorkspaceGitStatuses('w');
      await answerAll(() => ({ is_dirty: false, needs_push: false }));
      await again;
      expect(env.nativeCalls('check_git_status').length).toBeGreaterThan(afterFirst);
    });

    it('does nothing without a workspace id', async () => {
      await store.verifyWorkspaceGitStatuses('');
      expect(env.nativeCalls('check_git_status')).toEqual([]);
    });
  });

  describe('confirmations', () => {
    it.each([
      { name: 'the native dialog says yes', native: () => true, browser: undefined, deleted: true },
      {
        name: 'the native dialog says no',
        native: () => false,
        browser: undefined,
        deleted: false,
      },
      {
        name: 'no dialog can be shown at all',
        native: () => {
          throw new Error('dialog plug-in missing');
        },
        browser: () => {
          throw new Error('Not implemented: window.confirm');
        },
        deleted: false,
      },
      {
        name: 'the browser fallback answers nothing',
        native: () => {
          throw new Error('dialog plug-in missing');
        },
        browser: () => undefined as unknown as boolean,
        deleted: false,
      },
    ])('deleting a project folder when $name', async ({ native, browser, deleted }) => {
      vi.spyOn(console, 'warn').mockImplementation(() => undefined);
      await signedInWith([cloned('a')]);
      env.shell.handlers['dialog.message'] = native;
      if (browser) vi.spyOn(window, 'confirm').mockImplementation(browser);
      const answer = await store.safeDeleteProject('a');
      expect(answer).toBe(deleted);
      expect(env.nativeCalls('delete_project_folder')).toEqual(
        deleted ? [{ path: '/code/a' }] : [],
      );
      expect(store.get('a') === undefined).toBe(deleted);
    });

    it.each([
      {
        status: { is_dirty: true, needs_push: true },
        title: 'Delete Project - Unsaved Data',
        text: '⚠️ "a" has uncommitted changes and unpushed commits.',
      },
      {
        status: { is_dirty: false, needs_push: true },
        title: 'Delete Project - Unsaved Data',
        text: '⚠️ "a" has unpushed commits.',
      },
      {
        status: { is_dirty: false, needs_push: false },
        title: 'Delete Project',
        text: 'Delete "a"?\n\nThis will permanently remove the project folder from disk.',
      },
      {
        status: new Error('git failed'),
        title: 'Delete Project - Unsaved Data',
        text: '⚠️ "a" has work whose git status could not be read.',
      },
    ])('asks "$title" for a git status of $status', async ({ status, title, text }) => {
      vi.spyOn(console, 'warn').mockImplementation(() => undefined);
      await signedInWith([cloned('a')]);
      env.native.handler = (command) => {
        if (command !== 'check_git_status') return null;
        if (status instanceof Error) throw status;
        return status;
      };
      env.shell.handlers['dialog.message'] = () => false;
      await store.safeDeleteProject('a');
      const dialog = env.shell.calls.find((c) => c.name === 'dialog')!.args;
      expect(dialog['title']).toBe(title);
      expect(dialog['message']).toContain(text);
      expect(env.nativeCalls('delete_project_folder')).toEqual([]);
    });
  });

  it('drops a never-downloaded record with a tombstone, ignores its repository and settles on 404', async () => {
    await signedInWith([proj('r', { repoUrl: 'https://git.test/r.git' })]);
    env.shell.handlers['dialog.message'] = () => true;
    env.cloud.route = (r) => (r.method === 'DELETE' ? { status: 404 } : undefined);
    expect(await store.safeDeleteProject('r')).toBe(true);
    expect(store.deletedIds()).toEqual(['r']);
    expect(store.ignoredRepoUrls()).toEqual(['https://git.test/r.git']);
    expect(env.shell.calls.find((c) => c.name === 'dialog')!.args['title']).toBe(
      'Remove Project Record',
    );
    await env.cloud.settle();
    expect(env.cloud.calls()).toEqual(['DELETE /api/project/r']);
    expect(store.deletedIds()).toEqual([]);
    expect(env.nativeCalls('delete_project_folder')).toEqual([]);
  });

  it('offloads: deletes the folder, keeps the record without a path, closes its tab', async () => {
    await signedInWith([cloned('a')]);
    env.shell.handlers['dialog.message'] = () => true;
    store.openTerminalTab('a');
    expect(await store.offloadProject('a')).toBe(true);
    expect(store.get('a')).toMatchObject({ isCloned: false, path: '', status: 'idle' });
    expect(store.openTerminalIds()).toEqual([]);
    expect(await store.offloadProject('a')).toBe(false);
    expect(env.nativeCalls('delete_project_folder')).toEqual([{ path: '/code/a' }]);
  });

  describe('downloading over SSH', () => {
    let sshCopy: ReturnType<typeof vi.spyOn>;

    beforeEach(() => {
      sshCopy = vi.spyOn(TestBed.inject(NativeService), 'sshCopy');
      env.shell.handlers['dialog.open'] = () => '/home/me/code';
    });

    it('keeps the chosen base folder apart from the project folder, so a delete removes only the project', async () => {
      await signedInWith([proj('s', { sshHost: 'build.example', remotePath: '/srv/apps/shop/' })]);
      sshCopy.mockReturnValue(of('copying'));
      await store.cloneAndActivate('s');
      expect(sshCopy).toHaveBeenCalledWith('build.example', '/srv/apps/shop/', '/home/me/code');
      expect(store.get('s')).toMatchObject({
        path: '/home/me/code/shop',
        isCloned: true,
        status: 'idle',
      });

      env.shell.handlers['dialog.message'] = () => true;
      await store.safeDeleteProject('s');
      expect(env.nativeCalls('delete_project_folder')).toEqual([{ path: '/home/me/code/shop' }]);
    });

    it('a failed copy without a repository leaves no base folder behind as the project folder', async () => {
      vi.spyOn(console, 'warn').mockImplementation(() => undefined);
      await signedInWith([proj('s', { sshHost: 'build.example', remotePath: '/srv/shop' })]);
      sshCopy.mockReturnValue(throwError(() => new Error('[nodara] ✖ scp exited with code 1.')));
      await store.cloneAndActivate('s');
      expect(store.get('s')).toMatchObject({ path: '', isCloned: false, status: 'error' });
      env.shell.handlers['dialog.message'] = () => true;
      await store.safeDeleteProject('s');
      expect(env.nativeCalls('delete_project_folder')).toEqual([]);
    });

    it.each([
      ['-oProxyCommand=x', '/srv/shop'],
      ['build.example', '/srv/shop\nrm'],
      ['build.example', '/'],
    ])(
      'refuses the source %j %j before scp and falls back to the repository',
      async (sshHost, remotePath) => {
        await signedInWith([
          proj('s', { sshHost, remotePath, repoUrl: 'https://git.test/shop.git' }),
        ]);
        env.native.handler = (command) => (command === 'clone_repo' ? '/home/me/code/shop' : null);
        await store.cloneAndActivate('s');
        expect(sshCopy).not.toHaveBeenCalled();
        expect(env.nativeCalls('clone_repo')).toEqual([
          { repoUrl: 'https://git.test/shop.git', basePath: '/home/me/code' },
        ]);
        expect(store.get('s')).toMatchObject({ path: '/home/me/code/shop', isCloned: true });
      },
    );
  });

  it("leaving a workspace takes its projects off this device's lists, not off the disk or the service", async () => {
    const workspaces = TestBed.inject(WorkspaceStore);
    const shared: Workspace = {
      id: 'shared',
      name: 'S',
      icon: 'layers',
      color: 'blue',
      createdAt: '',
      lastSyncedOrder: 0,
      role: 'Member',
    };
    env
      .storeFile('nodara_workspaces_u1.bin')
      .set('workspaces', [shared, { ...shared, id: 'w', role: undefined }]);
    await signedInWith([cloned('a', { workspaceId: 'shared' }), cloned('b', { workspaceId: 'w' })]);
    await workspaces.awaitHydration();
    store.openTerminalTab('a');
    workspaces.remove('shared');
    expect(store.projects().map((p) => p.id)).toEqual(['b']);
    expect(store.deletedIds()).toEqual([]);
    expect(store.openTerminalIds()).toEqual([]);
    await env.cloud.settle();
    expect(env.cloud.calls()).toEqual(['DELETE /api/workspace/shared/leave']);
    expect(env.nativeCalls('delete_project_folder')).toEqual([]);
  });

  it('adds a project whose folder is missing as not downloaded, with a warning', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    await signedInWith([]);
    vi.spyOn(Date, 'now').mockReturnValue(1700000000000);
    const p = await store.addProject({
      name: 'Café',
      path: '/código/app',
      icon: 'code',
      workspaceId: 'w',
    });
    expect(p.id).toBe(
      `proj_1700000000000_${btoa(String.fromCharCode(...new TextEncoder().encode('/código/app'))).slice(0, 8)}`,
    );
    expect(p).toMatchObject({
      isCloned: false,
      stack: 'unknown',
      ide: 'antigravity2',
      type: 'local',
    });
    expect(warn).toHaveBeenCalledWith('[ProjectStore] Local path not found: /código/app');
    await env.cloud.settle();
    const body = env.cloud.bodyOf('POST', '/api/project') as Record<string, unknown>;
    expect(body).toMatchObject({ id: p.id, name: 'Café' });
    for (const key of ['path', 'status', 'isCloned', 'isDirty', 'needsPush', 'ide'])
      expect(body).not.toHaveProperty(key);
  });

  it('projects added within one millisecond with the same path get distinct ids', async () => {
    await signedInWith([cloned('proj_1700000000000_', { path: '' })]);
    vi.spyOn(Date, 'now').mockReturnValue(1700000000000);
    const added = [];
    for (const name of ['one', 'two', 'three'])
      added.push(
        await store.addProject({ name, path: '', type: 'remote', icon: 'box', workspaceId: 'w' }),
      );
    expect(added.map((p) => p.id)).toEqual([
      'proj_1700000000001_',
      'proj_1700000000002_',
      'proj_1700000000003_',
    ]);
    expect(store.projects().map((p) => p.name)).toEqual([
      'proj_1700000000000_',
      'one',
      'two',
      'three',
    ]);
  });

  it('terminal tabs: the first opens the panel minimized, closing the active one selects the previous', async () => {
    await signedInWith([cloned('a'), cloned('b'), cloned('c')]);
    store.setProjectStatus('b', 'running');
    store.openTerminalTab('a');
    expect(store.terminalPanelState()).toBe('minimized');
    store.openTerminalTab('b', 'Bee');
    store.toggleTerminal('c');
    store.toggleTerminal('b');
    store.closeTerminalTab('b');
    expect(store.openTerminalIds()).toEqual(['a', 'c']);
    expect(store.activeTerminalTabId()).toBe('a');
    expect(store.get('b')!.status).toBe('idle');
  });

  it('reorders within one workspace only and sends each moved order', async () => {
    await signedInWith([
      proj('a', { order: 0 }),
      proj('b', { order: 1, lastSyncedOrder: 1 }),
      proj('x', { order: 0, workspaceId: 'other' }),
      proj('c', { order: 2, lastSyncedOrder: 2 }),
    ]);
    store.reorderProjects('w', 2, 0);
    store.reorderProjects('w', 0, 3);
    expect(
      store
        .projects()
        .filter((p) => p.workspaceId === 'w')
        .map((p) => p.id),
    ).toEqual(['c', 'a', 'b']);
    expect(store.get('x')!.order).toBe(0);
    await env.cloud.settle();
    expect(env.cloud.requests.map((r) => [r.method, r.path, r.body])).toEqual([
      ['PUT', '/api/project/a', { order: 1 }],
      ['PUT', '/api/project/b', { order: 2 }],
      ['PUT', '/api/project/c', { order: 0 }],
    ]);
    expect(store.projects().every((p) => p.order === p.lastSyncedOrder)).toBe(true);
  });

  it('a new path marks the project downloaded, gives it the default IDE and never reaches the service', async () => {
    await signedInWith([proj('a', { stack: 'unknown' })]);
    store.updateProject('a', { path: '/code/a', name: 'Admin UI', stack: 'auto' });
    expect(store.get('a')).toMatchObject({ isCloned: true, ide: 'antigravity2', stack: 'angular' });
    await env.cloud.settle();
    expect(env.cloud.bodyOf('PUT', '/api/project/a')).toEqual({
      name: 'Admin UI',
      stack: 'angular',
    });
    // The folder check that follows finds nothing there.
    expect(store.get('a')!.isCloned).toBe(false);
  });
});
