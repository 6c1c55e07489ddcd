import { TestBed } from '@angular/core/testing';
import { setupDataLayer } from '../../../testing/data-layer';
import { removeFakeShell } from '../../../testing/fake-shell';
import { proj, ws } from '../../../testing/records';
import { ProjectStore } from '../../projects';
import { WorkspaceStore } from '../../workspaces';
import { WorkspaceActions } from './workspace-actions';

describe('deleting a workspace from the views', () => {
  let env: ReturnType<typeof setupDataLayer>;
  let asked: { title: unknown; message: unknown }[];
  let answer = true;

  beforeEach(async () => {
    vi.spyOn(console, 'info').mockImplementation(() => undefined);
    env = setupDataLayer();
    asked = [];
    env.shell.handlers['dialog.message'] = (args) => {
      asked.push({ title: args['title'], message: args['message'] });
      return answer;
    };
  });
  afterEach(() => {
    removeFakeShell();
    vi.restoreAllMocks();
  });

  async function signedIn(role: string | undefined, memberCount: number) {
    env
      .storeFile('nodara_workspaces_u1.bin')
      .set('workspaces', [ws('w', { name: 'Team', role, memberCount }), ws('other', { order: 1 })]);
    env
      .storeFile('nodara_projects_u1.bin')
      .set('projects', [
        proj('p1', { workspaceId: 'w' }),
        proj('p2', { workspaceId: 'w' }),
        proj('p3', { workspaceId: 'other' }),
      ]);
    env.signIn('u1');
    await TestBed.inject(WorkspaceStore).awaitHydration();
    await TestBed.inject(ProjectStore).awaitHydration();
    await env.cloud.settle();
  }

  it.each([
    {
      role: 'Member',
      members: 3,
      title: 'Leave Workspace',
      call: 'DELETE /api/workspace/w/leave',
      mentions: 'You will lose access to all its projects.',
    },
    {
      role: 'Owner',
      members: 3,
      title: 'Delete Workspace',
      call: 'DELETE /api/workspace/w',
      mentions: '⚠️ This workspace has 2 other member(s).',
    },
    {
      role: undefined,
      members: 1,
      title: 'Delete Workspace',
      call: 'DELETE /api/workspace/w',
      mentions: 'remove the 2 project record(s)',
    },
  ])('role $role: "$title", then $call', async ({ role, members, title, call, mentions }) => {
    await signedIn(role, members);
    const calls = env.cloud.calls().length;
    answer = true;
    await TestBed.inject(WorkspaceActions).deleteWorkspace({ id: 'w', name: 'Team' });
    expect(asked).toHaveLength(1);
    expect(asked[0].title).toBe(title);
    expect(String(asked[0].message)).toContain(mentions);
    await env.cloud.settle();
    const sent = env.cloud.calls().slice(calls);
    expect(sent).toContain(call);
    // Only the owner's delete removes the project records on the server.
    expect(sent.filter((c) => c.startsWith('DELETE /api/project'))).toEqual([]);
    expect(
      TestBed.inject(WorkspaceStore)
        .workspaces()
        .map((w) => w.id),
    ).toEqual(['other']);
  });

  it('a "no" keeps the workspace and its projects', async () => {
    await signedIn('Owner', 1);
    const calls = env.cloud.calls().length;
    answer = false;
    await TestBed.inject(WorkspaceActions).deleteWorkspace({ id: 'w', name: 'Team' });
    await env.cloud.settle();
    expect(env.cloud.calls().slice(calls)).toEqual([]);
    expect(
      TestBed.inject(WorkspaceStore)
        .workspaces()
        .map((w) => w.id),
    ).toEqual(['w', 'other']);
    expect(TestBed.inject(ProjectStore).projects()).toHaveLength(3);
  });
});
