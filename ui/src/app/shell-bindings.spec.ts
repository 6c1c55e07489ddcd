import { provideHttpClient } from '@angular/common/http';
import { provideHttpClientTesting } from '@angular/common/http/testing';
import { TestBed } from '@angular/core/testing';
import { BUILD_SETTINGS } from '../environments/build-settings';
import { environment as testSettings } from '../environments/environment.testing';
import { DEEP_LINK_TARGETS } from '../features/shell';
import { WorkspaceStore } from '../features/workspaces';
import { shellBindings } from './shell-bindings';

describe('shell bindings', () => {
  it('let deep links find and switch to the workspaces of the store', () => {
    TestBed.configureTestingModule({
      providers: [
        { provide: BUILD_SETTINGS, useValue: testSettings },
        provideHttpClient(),
        provideHttpClientTesting(),
        ...shellBindings,
      ],
    });
    const targets = TestBed.inject(DEEP_LINK_TARGETS);
    const workspaces = TestBed.inject(WorkspaceStore);
    const ws = workspaces.add('Team', 'layers', 'blue');
    expect(targets.workspaceExists?.(ws.id)).toBe(true);
    expect(targets.workspaceExists?.('ws_missing')).toBe(false);
    targets.setActiveWorkspace?.(ws.id);
    expect(workspaces.activeId()).toBe(ws.id);
    expect(targets.projects?.()).toEqual([]);
    expect(targets.runProject).toBeDefined();
    expect(targets.stopProject).toBeDefined();
  });
});
