import { TestBed } from '@angular/core/testing';
import { setupDataLayer } from '../../testing/data-layer';
import { removeFakeShell } from '../../testing/fake-shell';
import { PresenceHeartbeat } from './presence-heartbeat.service';
import { WorkspaceStore } from '../workspaces';
import { ProjectStore } from './project.store';

describe('PresenceHeartbeat', () => {
  let env: ReturnType<typeof setupDataLayer>;
  let heartbeat: PresenceHeartbeat;
  let now: number;

  beforeEach(async () => {
    vi.spyOn(console, 'info').mockImplementation(() => undefined);
    now = 5_000_000;
    vi.spyOn(Date, 'now').mockImplementation(() => now);
    env = setupDataLayer();
    env.storeFile('nodara_workspaces_u1.bin').set('workspaces', [
      {
        id: 'team',
        name: 'Team',
        icon: 'layers',
        color: 'blue',
        createdAt: '',
        lastSyncedOrder: 0,
      },
    ]);
    env.storeFile('nodara_workspaces_u1.bin').set('activeId', 'team');
    env.storeFile('nodara_projects_u1.bin').set('projects', [
      {
        id: 'api',
        name: 'Billing API',
        stack: 'dotnet',
        status: 'idle',
        workspaceId: 'team',
        path: '',
        isCloned: false,
      },
    ]);
    env.signIn('u1');
    heartbeat = TestBed.inject(PresenceHeartbeat);
    const projects = TestBed.inject(ProjectStore);
    // Both stores: which workspace's presence is fetched depends on the workspace list too.
    await Promise.all([projects.awaitHydration(), TestBed.inject(WorkspaceStore).awaitHydration()]);
    projects.setProjectStatus('api', 'running');
    await env.cloud.settle();
  });
  afterEach(() => {
    removeFakeShell();
    vi.restoreAllMocks();
  });

  it("reports the first running project and stores the workspace's presence", async () => {
    env.cloud.route = (r) => (r.method === 'GET' ? { body: [{ userId: 'u2' }] } : undefined);
    await env.cloud.drive(heartbeat.beat(false));
    expect(env.cloud.calls()).toEqual(['GET /api/workspace/team/presence', 'POST /api/presence']);
    expect(env.cloud.bodyOf('POST', '/api/presence')).toEqual({
      activity: 'Running dotnet',
      context: 'Billing API',
    });
    expect(heartbeat.presence()).toEqual([{ userId: 'u2' }]);
  });

  it('pauses both presence calls for 20 s after a failure, without logging an unreachable service', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    env.cloud.route = () => ({ status: 504 });
    await env.cloud.drive(heartbeat.beat(false));
    expect(env.cloud.calls()).toHaveLength(1);
    now += 19_999;
    await env.cloud.drive(heartbeat.beat(false));
    expect(env.cloud.calls()).toHaveLength(1);
    now += 1;
    env.cloud.route = () => undefined;
    await env.cloud.drive(heartbeat.beat(false));
    expect(env.cloud.calls()).toHaveLength(3);
    expect(warn).not.toHaveBeenCalled();
  });
});
