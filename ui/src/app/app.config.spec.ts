import { HttpTestingController, provideHttpClientTesting } from '@angular/common/http/testing';
import { TestBed } from '@angular/core/testing';
import { ApiConfigService } from '../core/api/api-config.service';
import { AuthService } from '../core/auth/auth.service';
import { BUILD_SETTINGS } from '../environments/build-settings';
import { environment as testSettings } from '../environments/environment.testing';
import { WorkspaceStore } from '../features/workspaces';
import { SHELL_HOOKS } from '../features/shell';
import { sessionUser } from '../testing/data-layer';
import { FakeCloud } from '../testing/fake-cloud';
import { appConfig } from './app.config';

describe('the composition root', () => {
  beforeEach(() => {
    localStorage.clear();
    vi.spyOn(console, 'info').mockImplementation(() => undefined);
    TestBed.configureTestingModule({
      providers: [
        ...appConfig.providers,
        { provide: BUILD_SETTINGS, useValue: testSettings },
        provideHttpClientTesting(),
      ],
    });
  });

  it('gives the frame one hooks object with the update steps and the workspace data steps', () => {
    const hooks = TestBed.inject(SHELL_HOOKS);
    for (const step of [
      'checkForUpdate',
      'onWorkspaceUpdated',
      'fullSync',
      'lastSuccessfulSync',
      'refreshActiveWorkspaceGit',
      'refreshAllGit',
      'reportPresence',
      'workspaceList',
    ] as const) {
      expect(hooks[step], step).toBeTypeOf('function');
    }
  });

  it("a first sign-in's full sync loads the stores, creates the main workspace and uploads it", async () => {
    const hooks = TestBed.inject(SHELL_HOOKS);
    const cloud = new FakeCloud(
      TestBed.inject(HttpTestingController),
      TestBed.inject(ApiConfigService).activeApiUrl(),
      (req) => (req.path === '/api/workspace/my-workspaces' ? { body: [] } : undefined),
    );
    TestBed.inject(AuthService).currentUser.set(sessionUser('new-user'));
    await cloud.drive(Promise.resolve(hooks.fullSync!()));
    const workspaces = TestBed.inject(WorkspaceStore);
    expect(workspaces.workspaces().map((w) => [w.id, w.name])).toEqual([
      ['ws_main_newuser', 'My Workspace'],
    ]);
    expect(workspaces.activeId()).toBe('ws_main_newuser');
    expect(cloud.calls('POST')).toContain('POST /api/workspace/batch');
    expect(hooks.lastSuccessfulSync!()).not.toBeNull();
  });
});
