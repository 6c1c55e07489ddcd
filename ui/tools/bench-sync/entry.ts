// Runs in the browser page of bench-sync.mjs: the real stores and sync service against an
// in-page stand-in for the service, with 2,000 projects known on both sides.
import '@angular/compiler';
import {
  HttpBackend,
  HttpErrorResponse,
  HttpEvent,
  HttpRequest,
  HttpResponse,
  provideHttpClient,
} from '@angular/common/http';
import { provideZonelessChangeDetection } from '@angular/core';
import { createApplication } from '@angular/platform-browser';
import { Observable } from 'rxjs';
import { AuthService } from '../../src/core/auth/auth.service';
import { BUILD_SETTINGS } from '../../src/environments/build-settings';
import { environment } from '../../src/environments/environment';
import { ProjectStore, SyncService } from '../../src/features/projects';
import { WorkspaceStore } from '../../src/features/workspaces';

const USER = 'bench-user';
const WORKSPACES = 50;
const PER_WORKSPACE = 40;

function serverData() {
  const entries = [];
  for (let w = 0; w < WORKSPACES; w++) {
    const workspace = {
      id: `ws_${w}`,
      name: `Workspace ${w}`,
      icon: 'layers',
      color: 'purple',
      createdAt: '2026-01-01T00:00:00.000Z',
      order: w,
      role: 'Owner',
      ownerId: USER,
      memberCount: 1,
      isShared: false,
      shareCode: `sync_${w}`,
    };
    const projects = [];
    for (let p = 0; p < PER_WORKSPACE; p++) {
      projects.push({
        id: `proj_${w}_${p}`,
        name: `Project ${w}-${p}`,
        stack: 'node',
        type: 'local',
        icon: 'code',
        workspaceId: workspace.id,
        repoUrl: `https://git.example/team/project-${w}-${p}.git`,
        description: 'A project with a short description',
        toolIds: ['node', 'docker'],
        environments: [{ name: 'Prod', url: 'https://example.com', branch: 'main' }],
        order: p,
      });
    }
    entries.push({ workspace, projects, collections: [] });
  }
  return entries;
}

class StandInService implements HttpBackend {
  constructor(private readonly answer: string) {}
  handle(req: HttpRequest<unknown>): Observable<HttpEvent<unknown>> {
    return new Observable((sub) => {
      const url = new URL(req.urlWithParams, location.href);
      if (req.method === 'GET' && url.pathname === '/api/workspace/my-workspaces') {
        // Parsed per request, as the HTTP client would parse the service's text.
        sub.next(new HttpResponse({ status: 200, body: JSON.parse(this.answer), url: req.url }));
        sub.complete();
      } else if (url.pathname === '/api/user/profile') {
        sub.error(new HttpErrorResponse({ status: 404, url: req.url }));
      } else {
        (window as unknown as { unexpected: string[] }).unexpected.push(
          `${req.method} ${url.pathname}`,
        );
        sub.next(new HttpResponse({ status: 200, body: null, url: req.url }));
        sub.complete();
      }
    });
  }
}

function seedLocalFiles(entries: ReturnType<typeof serverData>) {
  const key = (file: string, k: string) => `nodara_store_${file}_${k}`;
  const workspaces = entries.map((e) => ({ ...e.workspace, lastSyncedOrder: e.workspace.order }));
  const projects = entries.flatMap((e) =>
    e.projects.map((p) => ({
      ...p,
      path: `/home/dev/code/${p.id}`,
      status: 'idle',
      ide: 'code',
      isCloned: true,
      isDirty: false,
      needsPush: false,
      lastSyncedOrder: p.order,
    })),
  );
  localStorage.clear();
  localStorage.setItem(
    key(`nodara_workspaces_${USER}.bin`, 'workspaces'),
    JSON.stringify(workspaces),
  );
  localStorage.setItem(key(`nodara_workspaces_${USER}.bin`, 'activeId'), JSON.stringify('ws_0'));
  localStorage.setItem(key(`nodara_projects_${USER}.bin`, 'projects'), JSON.stringify(projects));
}

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function main(rounds: number) {
  (window as unknown as { unexpected: string[] }).unexpected = [];
  const entries = serverData();
  seedLocalFiles(entries);
  const answer = JSON.stringify(entries);
  const app = await createApplication({
    providers: [
      provideZonelessChangeDetection(),
      { provide: BUILD_SETTINGS, useValue: environment },
      provideHttpClient(),
      { provide: HttpBackend, useValue: new StandInService(answer) },
    ],
  });
  const injector = app.injector;
  const auth = injector.get(AuthService);
  auth.currentUser.set({
    id: USER,
    email: 'b@x',
    name: 'b',
    avatarUrl: null,
    provider: 'local',
    globalRole: 'user',
  });
  const workspaces = injector.get(WorkspaceStore);
  const projects = injector.get(ProjectStore);
  const sync = injector.get(SyncService);
  await Promise.all([workspaces.awaitHydration(), projects.awaitHydration()]);
  console.info = () => undefined;

  const syncs: number[] = [];
  for (let i = 0; i < rounds; i++) {
    const t0 = performance.now();
    await sync.fetchAndSync();
    await Promise.all([workspaces.flushWrites(), projects.flushWrites()]);
    syncs.push(performance.now() - t0);
  }
  const saves: number[] = [];
  for (let i = 0; i < rounds; i++) {
    const target = projects.projects()[i];
    const t0 = performance.now();
    projects.updateProjectState(target.id, { isDirty: !target.isDirty });
    await projects.flushWrites();
    saves.push(performance.now() - t0);
  }
  // A burst of single changes each in a turn of its own (as when the service confirms the requests
  // of a reorder one by one): the time until all of them are stored, and how many writes it took.
  const burst: number[] = [];
  const burstWrites: number[] = [];
  const projectsKey = `nodara_store_nodara_projects_${USER}.bin_projects`;
  const setItem = Storage.prototype.setItem;
  for (let i = 0; i < rounds; i++) {
    let count = 0;
    Storage.prototype.setItem = function (key: string, value: string) {
      if (key === projectsKey) count++;
      setItem.call(this, key, value);
    };
    const t0 = performance.now();
    for (let j = 0; j < 20; j++) {
      const target = projects.projects()[(i * 20 + j) % 2000];
      projects.updateProjectState(target.id, { needsPush: !target.needsPush });
      await new Promise((r) => setTimeout(r, 0));
    }
    await projects.flushWrites();
    burst.push(performance.now() - t0);
    Storage.prototype.setItem = setItem;
    burstWrites.push(count);
  }
  // The floor under load: serialising and storing the same list with nothing else around it.
  const bare: number[] = [];
  for (let i = 0; i < rounds; i++) {
    const t0 = performance.now();
    localStorage.setItem('bench_bare', JSON.stringify(projects.projects()));
    bare.push(performance.now() - t0);
  }
  // The storage write alone, with the text already made. Two texts take turns: browser storage
  // skips a write of the value it already holds, which would measure nothing.
  const texts = [JSON.stringify(projects.projects()), JSON.stringify(projects.projects().slice(1))];
  const store: number[] = [];
  for (let i = 0; i < rounds; i++) {
    const t0 = performance.now();
    localStorage.setItem('bench_bare', texts[i % 2]);
    store.push(performance.now() - t0);
  }
  localStorage.removeItem('bench_bare');
  return {
    burst,
    burstMedian: median(burst),
    burstWrites,
    store,
    storeMedian: median(store),
    bare,
    bareMedian: median(bare),
    projects: projects.projects().length,
    status: sync.syncStatus(),
    unexpected: (window as unknown as { unexpected: string[] }).unexpected,
    syncs,
    saves,
    syncMedian: median(syncs),
    saveMedian: median(saves),
  };
}

(window as unknown as { runBench: typeof main }).runBench = main;
