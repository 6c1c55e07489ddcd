import { TestBed } from '@angular/core/testing';
import { DialogBridge } from '../../core/native/dialog-bridge';
import { NativeService } from '../../core/native/native.service';
import { Project, ProjectLogLine } from '../projects';
import { ProjectSecretService } from '../vault';
import { APPROVED_COMMANDS_KEY } from './custom-command-approvals';
import { FakeProcessHost } from './fake-process-host';
import { ProcessHost } from './process-host';
import { ProjectRunnerService, WAITING_INTERVAL_MS } from './project-runner.service';

const SECRET = 's3cr3t-value-Ω';

function project(over: Partial<Project> = {}): Project {
  return {
    id: 'proj_1_abc',
    name: 'Shop',
    path: '/work/shop',
    stack: 'node',
    status: 'idle',
    type: 'local',
    icon: 'box',
    ide: 'code',
    workspaceId: 'ws_1',
    isCloned: true,
    isDirty: false,
    needsPush: false,
    lastSyncedOrder: 0,
    ...over,
  };
}

/** Lets pending promise chains (spawn answers, exits) run. */
const settle = async () => {
  for (let i = 0; i < 20; i++) await Promise.resolve();
};

describe('ProjectRunnerService', () => {
  let host: FakeProcessHost;
  let runner: ProjectRunnerService;
  let lines: ProjectLogLine[];
  let ended: string[];
  let confirms: string[];
  let confirmAnswer: boolean;
  let opened: string[];
  let secrets: { keyName: string; value: string }[];

  beforeEach(() => {
    localStorage.removeItem(APPROVED_COMMANDS_KEY);
    host = new FakeProcessHost();
    host.answers['read_absolute_file'] = JSON.stringify({ scripts: { dev: 'node server.js' } });
    host.answers['end_project_processes'] = [];
    confirms = [];
    confirmAnswer = true;
    opened = [];
    secrets = [{ keyName: 'API_TOKEN', value: SECRET }];
    TestBed.configureTestingModule({
      providers: [
        { provide: ProcessHost, useValue: host },
        {
          provide: NativeService,
          useValue: {
            openUrlInBrowser: async (url: string) => void opened.push(url),
            openInBrowser: async (p: string) => `Opened ${p}`,
            openIde: async (ide: string, path: string) => `Opened ${path} in ${ide}`,
          },
        },
        {
          provide: ProjectSecretService,
          useValue: { getDecryptedSecrets: async () => secrets },
        },
        {
          provide: DialogBridge,
          useValue: {
            confirm: async (message: string) => {
              confirms.push(message);
              return confirmAnswer;
            },
          },
        },
      ],
    });
    runner = TestBed.inject(ProjectRunnerService);
    lines = [];
    ended = [];
    runner.logs$.subscribe((l) => lines.push(l));
    runner.ended$.subscribe((id) => ended.push(id));
  });

  const texts = () => lines.map((l) => l.text);

  it('starts a node project with "npm run dev", its secrets in the environment and in no line', async () => {
    await runner.runProject(project());
    const child = host.last('npm')!;
    expect(child.request).toMatchObject({
      program: 'npm',
      args: ['run', 'dev'],
      cwd: '/work/shop',
      env: { CI: 'true', NO_COLOR: '1', NG_CLI_ANALYTICS: 'false', API_TOKEN: SECRET },
    });
    expect(runner.runningIds().has('proj_1_abc')).toBe(true);
    expect(texts()).toContain('[nodara] 🧠 Node Intelligence: "dev" script detected.');
    expect(texts()).toContain('[nodara] 🔐 Injected 1 secrets into environment.');
    expect(texts()).toContain('[nodara] $ npm run dev');
    // Orphans are looked up by the native command for this folder only.
    expect(host.invocations).toContainEqual({
      command: 'end_project_processes',
      args: { path: '/work/shop' },
    });

    child.out('\x1b[32mready\x1b[0m - started server on http://localhost:5173/');
    child.out('again http://127.0.0.1:9999/x');
    expect(texts().filter((t) => t.includes('App startup detected')).length).toBe(1);
    expect(runner.projectPorts()['proj_1_abc']).toBe('9999');
    expect(opened).toEqual(['http://localhost:5173/']);
    expect(lines.some((l) => l.text.includes(SECRET))).toBe(false);
  });

  it('uses "start" when package.json has it, and "start" when package.json cannot be read', async () => {
    host.answers['read_absolute_file'] = JSON.stringify({ scripts: { start: 'x', dev: 'y' } });
    await runner.runProject(project());
    expect(host.last('npm')!.request.args).toEqual(['run', 'start']);
    host.last('npm')!.exit(0);
    await settle();
    host.answers['read_absolute_file'] = new Error('No such file');
    await runner.runProject(project());
    expect(host.last('npm')!.request.args).toEqual(['run', 'start']);
  });

  it('starts a project only once while it runs', async () => {
    await runner.runProject(project());
    await runner.runProject(project());
    expect(host.children.length).toBe(1);
    expect(texts()).toContain('[nodara] Process for "Shop" is already running.');
  });

  it('runs npm install once for missing modules, restarts once, then reports the second failure', async () => {
    await runner.runProject(project());
    host.last('npm')!.out("Error: Cannot find module 'express'", 'stderr');
    host.last('npm')!.exit(1);
    await settle();
    const install = host.last('npm')!;
    expect(install.request.args).toEqual(['install', '--no-progress', '--no-audit', '--no-fund']);
    expect(install.request.env).toEqual({ CI: 'true', NO_COLOR: '1' });
    expect(runner.runningIds().has('proj_1_abc')).toBe(true);
    install.exit(0);
    await settle();
    await settle();
    const retry = host.last('npm')!;
    expect(retry.request.args).toEqual(['run', 'dev']);
    retry.out("Error: Cannot find module 'express'", 'stderr');
    retry.exit(1);
    await settle();
    expect(host.children.filter((c) => c.request.args[0] === 'install').length).toBe(1);
    expect(texts()).toContain("[nodara] ✔ Auto-recovery 'npm install' completed successfully.");
    expect(texts().at(-1)).toBe('[nodara] ✖ Process exited with code 1.');
    expect(runner.runningIds().has('proj_1_abc')).toBe(false);
    expect(ended).toEqual(['proj_1_abc']);
  });

  it('a process that ends by itself is reported as ended; one stopped by the user is not', async () => {
    await runner.runProject(project());
    host.last('npm')!.exit(0);
    await settle();
    expect(texts()).toContain('[nodara] ✔ Process exited cleanly (code 0).');
    expect(ended).toEqual(['proj_1_abc']);

    await runner.runProject(project());
    const second = host.last('npm')!;
    await runner.stopProject('proj_1_abc');
    await settle();
    expect(second.killed).toBe(true);
    expect(texts()).toContain('[nodara] ■ Process stopped by user.');
    expect(texts()).toContain('[nodara] ■ Process terminated.');
    expect(ended).toEqual(['proj_1_abc']);
    expect(await runner.killProject('proj_1_abc')).toBe(false);
  });

  it('writes a waiting line for every ten silent seconds until start-up is detected', async () => {
    vi.useFakeTimers();
    try {
      await runner.runProject(project());
      vi.advanceTimersByTime(WAITING_INTERVAL_MS * 2);
      host.last('npm')!.out('compiling...');
      vi.advanceTimersByTime(WAITING_INTERVAL_MS);
      host.last('npm')!.out('Server started');
      vi.advanceTimersByTime(WAITING_INTERVAL_MS * 3);
      expect(texts().filter((t) => t.includes('Process is working'))).toEqual([
        '[nodara] ⏱️ Process is working... (10s elapsed, awaiting output)',
        '[nodara] ⏱️ Process is working... (20s elapsed, awaiting output)',
        '[nodara] ⏱️ Process is working... (10s elapsed, awaiting output)',
      ]);
    } finally {
      vi.useRealTimers();
    }
  });

  it('asks once per exact form before running a custom command, and runs its lines one by one', async () => {
    const p = project({
      stack: 'unknown',
      customStartCommand: '# setup\n  npm ci \n\nnode server.js\n',
    });
    await runner.runProject(p);
    expect(confirms.length).toBe(1);
    expect(confirms[0]).toContain('npm ci\nnode server.js');
    const first = host.last('sh')!;
    expect(first.request.args).toEqual(['-c', 'npm ci']);
    expect(runner.runningIds().has(p.id)).toBe(true);
    first.exit(0);
    await settle();
    expect(host.last('sh')!.request.args).toEqual(['-c', 'node server.js']);
    // Stop ends whichever line runs; nothing after it starts.
    await runner.stopProject(p.id);
    await settle();
    expect(host.last('sh')!.killed).toBe(true);
    expect(runner.runningIds().has(p.id)).toBe(false);

    await runner.runProject(p);
    expect(confirms.length).toBe(1);
    host.last('sh')!.exit(2);
    await settle();
    expect(texts()).toContain('[nodara] ✖ Command failed (code 2): npm ci');
    expect(host.children.length).toBe(3);
    expect(ended).toEqual([p.id]);

    // A changed command is asked about again; refusing runs nothing.
    confirmAnswer = false;
    await runner.runProject({ ...p, customStartCommand: 'rm -rf ~' });
    expect(confirms.length).toBe(2);
    expect(host.children.length).toBe(3);
    expect(runner.runningIds().size).toBe(0);
  });

  it('says what is missing for an unknown stack without a command', async () => {
    await runner.runProject(project({ stack: 'unknown', customStartCommand: '' }));
    await runner.runProject(project({ stack: 'unknown', customStartCommand: '# only\n\n' }));
    await runner.runProject(project({ stack: 'cobol' }));
    expect(texts()).toEqual(
      expect.arrayContaining([
        '[nodara] ✖ Stack is set to "Other / Unknown" but no Custom Start Command is defined.',
        '[nodara] ✖ Custom Start Command is empty after parsing.',
        '[nodara] No runner configured for stack: cobol',
      ]),
    );
    expect(host.children.length).toBe(0);
  });

  it('starts each stack with its own argument list, and through "cmd /c" on Windows', async () => {
    host.answers['find_files_by_pattern'] = ['/work/shop/src/Api/Api.csproj'];
    const started = async (stack: string) => {
      await runner.runProject(project({ id: stack, stack, workspaceId: '' }));
      const child = host.children.at(-1)!;
      return [child.request.program, ...child.request.args].join(' ');
    };
    expect(await started('angular')).toBe('ng serve --port 0');
    expect(await started('tauri')).toBe('npm run tauri dev');
    expect(await started('go')).toBe('go run .');
    expect(await started('docker')).toBe('docker compose up --no-ansi');
    expect(await started('dotnet')).toBe(
      'dotnet run --project /work/shop/src/Api/Api.csproj --launch-profile http',
    );
    expect(texts()).toContain(
      '[nodara] 🧠 .NET Intelligence: Found project file at src/Api/Api.csproj',
    );
    expect(host.executions.map((e) => [e.program, ...e.args].join(' '))).toEqual([
      'docker compose down',
    ]);
    host.windows = true;
    expect(await started('react')).toBe('cmd /c npm run dev');
  });

  it('falls back to "npx ng" when the Angular CLI is not on PATH', async () => {
    host.spawnFailures['ng'] = 'failed to spawn ng: program not found';
    await runner.runProject(project({ stack: 'angular' }));
    expect(host.last('npx')!.request.args).toEqual(['ng', 'serve', '--port', '0']);
  });

  it('runs tests and reports pass and fail', async () => {
    host.answers['read_absolute_file'] = JSON.stringify({ scripts: { test: 'vitest' } });
    const passing = runner.runTests(project());
    await settle();
    expect(host.last('npm')!.request).toMatchObject({
      args: ['run', 'test'],
      env: { CI: 'true', NO_COLOR: '1' },
    });
    expect(await runner.runTests(project())).toBe(false);
    expect(texts()).toContain('[nodara] 🧪 Tests are already running for this project.');
    host.last('npm')!.exit(0);
    expect(await passing).toBe(true);
    const failing = runner.runTests(project());
    await settle();
    host.last('npm')!.exit(3);
    expect(await failing).toBe(false);
    expect(texts()).toContain('[nodara] ✖ Tests failed with exit code 3.');
    host.answers['read_absolute_file'] = JSON.stringify({
      scripts: { test: 'echo "Error: no test specified"' },
    });
    expect(await runner.resolveTestCommand(project())).toBeNull();
    expect(await runner.runTests(project())).toBe(false);
    expect(texts().at(-1)).toBe('[nodara] ✖ No test command found for stack: node');
  });
});
