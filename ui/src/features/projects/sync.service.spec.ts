import { TestBed } from '@angular/core/testing';
import { setupDataLayer } from '../../testing/data-layer';
import { FakeReply, SeenRequest } from '../../testing/fake-cloud';
import { removeFakeShell } from '../../testing/fake-shell';
import { CollectionRecord, CollectionRecordStore, Workspace, WorkspaceStore } from '../workspaces';
import { Project } from './project.model';
import { ProjectStore } from './project.store';
import { ToastService } from '../../core/toast/toast.service';
import { PROFILE_SYNC, ProfileSyncTarget, RELOAD_INVITATIONS } from './sync-seams';
import { SyncService } from './sync.service';
import { proj, ws } from '../../testing/records';
import { callsFrom } from '../../testing/console';

const col = (id: string, extra: Partial<CollectionRecord> = {}): CollectionRecord => ({
  id,
  name: id,
  workspaceId: 'w',
  folders: [],
  requests: [],
  ...extra,
});

interface Entry {
  workspace: Workspace;
  projects?: Project[];
  collections?: CollectionRecord[];
}

const USER = 'github|42-a';
const MAIN = 'ws_main_github42a';

describe('SyncService', () => {
  let env: ReturnType<typeof setupDataLayer>;
  let sync: SyncService;
  let workspaces: WorkspaceStore;
  let projects: ProjectStore;
  let collections: CollectionRecordStore;
  let entries: Entry[];
  let overrides: (r: SeenRequest) => FakeReply | undefined;
  let profile: ProfileSyncTarget & { merged: unknown[] };
  let reloads: number;
  let info: ReturnType<typeof vi.fn<(...args: unknown[]) => void>>;

  beforeEach(() => {
    info = vi.fn<(...args: unknown[]) => void>();
    vi.spyOn(console, 'info').mockImplementation(info);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    profile = {
      merged: [],
      awaitHydration: async () => undefined,
      syncWithCloud(p) {
        this.merged.push(p);
      },
    };
    reloads = 0;
    env = setupDataLayer([
      { provide: PROFILE_SYNC, useValue: profile },
      { provide: RELOAD_INVITATIONS, useValue: () => reloads++ },
    ]);
    sync = TestBed.inject(SyncService);
    workspaces = TestBed.inject(WorkspaceStore);
    projects = TestBed.inject(ProjectStore);
    collections = TestBed.inject(CollectionRecordStore);
    entries = [];
    overrides = () => undefined;
    env.cloud.route = (r) => {
      const custom = overrides(r);
      if (custom) return custom;
      if (r.method === 'GET' && r.path === '/api/workspace/my-workspaces') return { body: entries };
      if (r.method === 'GET' && r.path === '/api/user/profile') return { status: 404 };
      return undefined;
    };
  });
  afterEach(() => {
    removeFakeShell();
    vi.restoreAllMocks();
  });

  /** Signs in with stored local data. */
  async function signIn(local: {
    workspaces?: Workspace[];
    projects?: Project[];
    collections?: CollectionRecord[];
    deleted?: Record<string, string[]>;
    activeId?: string;
  }) {
    const files = {
      w: env.storeFile(`nodara_workspaces_${USER}.bin`),
      p: env.storeFile(`nodara_projects_${USER}.bin`),
      c: env.storeFile(`nodara_api_collections_${USER}.bin`),
    };
    if (local.workspaces) files.w.set('workspaces', local.workspaces);
    if (local.activeId) files.w.set('activeId', local.activeId);
    if (local.projects) files.p.set('projects', local.projects);
    if (local.collections) files.c.set('collections', local.collections);
    if (local.deleted?.['w']) files.w.set('deletedIds', local.deleted['w']);
    if (local.deleted?.['p']) files.p.set('deletedIds', local.deleted['p']);
    if (local.deleted?.['c']) files.c.set('deletedIds', local.deleted['c']);
    env.signIn(USER);
  }

  const run = () => env.cloud.drive(sync.fetchAndSync());
  const posted = (path: string) => env.cloud.bodyOf('POST', path) as { id: string }[] | undefined;

  it('a first login on a new account ends with exactly one active "My Workspace", uploaded', async () => {
    await signIn({});
    await run();
    expect(workspaces.workspaces().map((w) => [w.id, w.name])).toEqual([[MAIN, 'My Workspace']]);
    expect(workspaces.activeWorkspace().id).toBe(MAIN);
    expect(posted('/api/workspace/batch')!.map((w) => w.id)).toEqual([MAIN]);
    expect(sync.syncStatus()).toBe('success');
    expect(sync.lastSyncLabel()).toBe('Just now');
    expect(info).toHaveBeenCalledWith(
      '[SyncService] New account detected — creating default main workspace',
    );
  });

  it('moves data made under the placeholder into the main workspace and uploads it', async () => {
    await signIn({
      workspaces: [ws('__default__')],
      activeId: '__default__',
      projects: [
        proj('p1', { workspaceId: '__default__' }),
        proj('p2', { workspaceId: undefined }),
        proj('p3', { workspaceId: '__empty__' }),
      ],
    });
    await run();
    expect(workspaces.workspaces().map((w) => w.id)).toEqual([MAIN]);
    expect(workspaces.activeId()).toBe(MAIN);
    expect(projects.projects().map((p) => p.workspaceId)).toEqual([MAIN, MAIN, MAIN]);
    expect(posted('/api/workspace/batch')!.map((w) => w.id)).toEqual([MAIN]);
    expect(
      posted('/api/project/batch')!.map((p) => [p.id, (p as Partial<Project>).workspaceId]),
    ).toEqual([
      ['p1', MAIN],
      ['p2', MAIN],
      ['p3', MAIN],
    ]);
  });

  it('projects moved out of the placeholder get a main workspace to live in when the service listed others', async () => {
    entries = [{ workspace: ws('team', { role: 'Member' }) }];
    await signIn({
      workspaces: [ws('__default__')],
      projects: [proj('p1', { workspaceId: '__default__' })],
    });
    await run();
    expect(
      workspaces
        .workspaces()
        .map((w) => w.id)
        .sort(),
    ).toEqual(['team', MAIN]);
    expect(projects.get('p1')!.workspaceId).toBe(MAIN);
  });

  it('uploads only what the service lacks and keeps the local folder state of known projects', async () => {
    entries = [{ workspace: ws('w'), projects: [proj('known', { name: 'renamed' })] }];
    await signIn({
      workspaces: [ws('w'), ws('local-ws')],
      projects: [proj('known', { path: '/code/known', isCloned: true }), proj('fresh')],
    });
    await run();
    expect(posted('/api/workspace/batch')!.map((w) => w.id)).toEqual(['local-ws']);
    expect(posted('/api/project/batch')!.map((p) => p.id)).toEqual(['fresh']);
    expect(projects.get('known')).toMatchObject({
      name: 'renamed',
      path: '/code/known',
      isCloned: true,
    });
    for (const body of posted('/api/project/batch')!) expect(body).not.toHaveProperty('path');
  });

  it('falls back to one request per item when a batch fails, and counts each success', async () => {
    await signIn({ workspaces: [ws(MAIN)], projects: [proj('a'), proj('b'), proj('c')] });
    overrides = (r) =>
      r.path === '/api/project/batch' ||
      (r.method === 'POST' && r.path === '/api/project' && (r.body as Project).id === 'b')
        ? { status: 500 }
        : undefined;
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await run();
    expect(
      env.cloud.requests
        .filter((r) => r.path === '/api/project')
        .map((r) => (r.body as Project).id),
    ).toEqual(['a', 'b', 'c']);
    const summary = info.mock.calls
      .map((c) => String(c[0]))
      .find((l) => l.startsWith('[SyncService] ✅ Cloud sync complete'));
    expect(summary).toContain('2 projects');
    expect(console.error).toHaveBeenCalledWith(
      '[SyncService] Failed to push local project b:',
      expect.any(String),
    );
  });

  it('re-sends orders not yet confirmed, one by one if the batch fails, and marks each success', async () => {
    entries = [{ workspace: ws('a', { order: 0 }) }, { workspace: ws('b', { order: 1 }) }];
    await signIn({
      workspaces: [
        ws('a', { order: 1, lastSyncedOrder: 0 }),
        ws('b', { order: 0, lastSyncedOrder: 1 }),
      ],
    });
    overrides = (r) => {
      if (r.path === '/api/workspace/batch' && r.method === 'PUT') return { status: 500 };
      if (r.path === '/api/workspace/b') return { status: 500 };
      return undefined;
    };
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await run();
    expect(env.cloud.bodyOf('PUT', '/api/workspace/batch')).toEqual({
      a: { order: 1 },
      b: { order: 0 },
    });
    expect(workspaces.workspaces().map((w) => [w.id, w.order, w.lastSyncedOrder])).toEqual([
      ['b', 0, 1],
      ['a', 1, 1],
    ]);
  });

  it('a project deleted offline stays deleted, and its tombstone clears once the service answers 404', async () => {
    entries = [{ workspace: ws(MAIN), projects: [proj('gone', { workspaceId: MAIN })] }];
    await signIn({ workspaces: [ws(MAIN)], deleted: { p: ['gone'] } });
    overrides = (r) => (r.method === 'DELETE' ? { status: 404 } : undefined);
    await run();
    expect(projects.get('gone')).toBeUndefined();
    expect(env.cloud.calls('DELETE')).toEqual(['DELETE /api/project/gone']);
    expect(projects.deletedIds()).toEqual([]);
  });

  it('a tombstone whose delete fails for another reason is kept for the next sync', async () => {
    await signIn({ workspaces: [ws(MAIN)], deleted: { w: ['old-ws'] } });
    overrides = (r) => (r.method === 'DELETE' ? { status: 403 } : undefined);
    await run();
    expect(workspaces.deletedIds()).toEqual(['old-ws']);
  });

  it('records the service deleted leave this device and are never uploaded again; folders stay', async () => {
    entries = [
      {
        workspace: ws('w'),
        projects: [proj('dead', { isDeleted: true }), proj('live')],
        collections: [col('dead-col', { isDeleted: true })],
      },
      { workspace: ws('dead-ws', { isDeleted: true }), projects: [] },
    ];
    await signIn({
      workspaces: [ws('w'), ws('dead-ws')],
      projects: [
        proj('dead', { path: '/code/dead', isCloned: true }),
        proj('live'),
        proj('orphan', { workspaceId: 'dead-ws' }),
      ],
      collections: [col('dead-col'), col('orphan-col', { workspaceId: 'dead-ws' })],
    });
    await run();
    expect(workspaces.workspaces().map((w) => w.id)).toEqual(['w']);
    expect(projects.projects().map((p) => p.id)).toEqual(['live']);
    expect(collections.collections().map((c) => c.id)).toEqual([]);
    expect(env.cloud.calls('POST')).toEqual([]);
    expect(env.nativeCalls('delete_project_folder')).toEqual([]);

    await run();
    expect(env.cloud.calls('POST')).toEqual([]);
  });

  it('merges collections and uploads the local-only ones, falling back to single requests', async () => {
    entries = [
      { workspace: ws(MAIN), collections: [col('shared', { name: 'from service', order: 0 })] },
    ];
    await signIn({
      workspaces: [ws(MAIN)],
      collections: [col('shared', { name: 'old', order: 5 }), col('mine')],
      deleted: { c: ['trashed'] },
    });
    overrides = (r) => (r.path === '/api/apiclient/collection/batch' ? { status: 500 } : undefined);
    await run();
    expect(collections.collections().map((c) => [c.id, c.name, c.order])).toEqual([
      ['shared', 'from service', 5],
      ['mine', 'mine', undefined],
    ]);
    expect(env.cloud.calls().filter((c) => c.includes('collection'))).toEqual([
      'POST /api/apiclient/collection/batch',
      'POST /api/apiclient/collection',
      'DELETE /api/apiclient/collection/trashed',
    ]);
    expect(collections.deletedIds()).toEqual([]);
  });

  it('hands the service profile to the profile store; a missing profile is ignored', async () => {
    await signIn({ workspaces: [ws(MAIN)] });
    await run();
    expect(profile.merged).toEqual([]);
    overrides = (r) =>
      r.path === '/api/user/profile' ? { body: { name: 'Ada', linksJson: '{}' } } : undefined;
    await run();
    expect(profile.merged).toEqual([{ name: 'Ada', linksJson: '{}' }]);
  });

  it('works offline: an unreachable service sets "error" with a warning, never an error log', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await signIn({ workspaces: [ws(MAIN)] });
    overrides = () => ({ status: 0 });
    await run();
    expect(sync.syncStatus()).toBe('error');
    expect(console.warn).toHaveBeenCalledWith(
      '[SyncService] Backend server is unreachable (status 522/offline). Operating in local offline mode.',
    );
    expect(callsFrom(error, '[SyncService]')).toEqual([]);
    expect(sync.lastSyncLabel()).toBe('Never');
  });

  it('joins a running sync instead of starting a second one', async () => {
    await signIn({ workspaces: [ws(MAIN)] });
    const first = sync.fetchAndSync();
    const second = sync.fetchAndSync();
    await env.cloud.drive(Promise.all([first, second]));
    expect(env.cloud.calls('GET').filter((c) => c.includes('my-workspaces'))).toHaveLength(1);
  });

  it('sends the sharing calls and the profile as the service expects them', async () => {
    await signIn({});
    overrides = (r) => {
      if (r.path === '/api/workspace/join')
        return { body: { workspace: { id: 'w9', name: 'Team' } } };
      if (r.path === '/api/github/repos') {
        return {
          body: [
            { RepoUrl: 'https://g/a', Name: 'a', Description: null },
            { repoUrl: 'https://g/b', name: 'b', description: 'B' },
          ],
        };
      }
      return undefined;
    };
    const joined = await env.cloud.drive(sync.joinWorkspace('  ab12cd '));
    const repos = await env.cloud.drive(sync.getGithubRepos());
    await env.cloud.drive(sync.inviteByAlias('w9', ' @ada '));
    await env.cloud.drive(
      sync.pushUserProfile({ name: 'Ada', links: {}, headline: 'h', showContactsPublicly: true }),
    );
    expect(joined).toEqual({ id: 'w9', name: 'Team' });
    expect(env.cloud.bodyOf('POST', '/api/workspace/join')).toEqual({ code: 'AB12CD' });
    expect(repos).toEqual([
      { repoUrl: 'https://g/a', name: 'a', description: '' },
      { repoUrl: 'https://g/b', name: 'b', description: 'B' },
    ]);
    expect(env.cloud.bodyOf('POST', '/api/workspace/w9/invite-direct')).toEqual({ alias: '@ada' });
    expect(env.cloud.bodyOf('PUT', '/api/user/profile')).toEqual({
      name: 'Ada',
      headline: 'h',
      linksJson: '{}',
      showContactsPublicly: true,
    });
  });

  it('answers invitation events with their toasts, a reload of the invitations or a full sync', async () => {
    await signIn({ workspaces: [ws(MAIN)] });
    const toasts = TestBed.inject(ToastService);
    sync.handleInvitationEvent('workspace_invitation_received', {
      inviterName: 'Ada',
      workspaceName: 'Team',
    });
    sync.handleInvitationEvent('workspace_invitation_cancelled', {});
    sync.handleInvitationEvent('workspace_invitations_changed', {});
    expect(reloads).toBe(3);
    sync.handleInvitationEvent('workspace_invitation_accepted', {
      userName: 'Bob',
      workspaceName: 'Team',
    });
    await env.cloud.settle();
    expect(toasts.toasts().map((t) => [t.kind, t.title, t.message])).toEqual([
      ['success', 'Workspace Invitation', 'Ada invited you to join "Team"'],
      ['success', 'Invitation Accepted', 'Bob joined "Team"'],
    ]);
    expect(env.cloud.calls('GET')).toContain('GET /api/workspace/my-workspaces');
  });

  it('never merges an answer into the stores of a user who signed out while it was on its way', async () => {
    entries = [
      { workspace: ws('theirs'), projects: [proj('theirs-p', { workspaceId: 'theirs' })] },
    ];
    await signIn({ workspaces: [ws(MAIN)] });
    overrides = (r) => {
      if (r.path === '/api/workspace/my-workspaces') env.auth.currentUser.set(null);
      return undefined;
    };
    await run();
    expect(workspaces.workspaces().map((w) => w.id)).toEqual(['__default__']);
    expect(projects.projects()).toEqual([]);
    expect(env.cloud.calls('POST')).toEqual([]);
  });
});
