import { TestBed } from '@angular/core/testing';
import { ProjectLogLine, SWEEPER_TAB_ID } from '../projects';
import { FakeProcessHost } from './fake-process-host';
import { ProcessHost } from './process-host';
import { SweeperService } from './sweeper.service';

const settle = async () => {
  for (let i = 0; i < 20; i++) await Promise.resolve();
};

describe('SweeperService', () => {
  let host: FakeProcessHost;
  let sweeper: SweeperService;
  let lines: ProjectLogLine[];

  beforeEach(() => {
    host = new FakeProcessHost();
    TestBed.configureTestingModule({ providers: [{ provide: ProcessHost, useValue: host }] });
    sweeper = TestBed.inject(SweeperService);
    lines = [];
    sweeper.logs$.subscribe((l) => lines.push(l));
  });

  const texts = () => lines.map((l) => l.text);

  /** Ends each child as it appears, with the codes given by program. */
  async function finishChildren(codes: Record<string, number | null>) {
    for (let i = 0; i < 10; i++) {
      await settle();
      for (const c of host.children) c.exit(codes[c.request.program] ?? 0);
    }
  }

  it('offers the targets whose tools are installed, and says why the upgrade is missing', async () => {
    host.answers['find_programs'] = (a: { names: string }) =>
      a.names.split(',').filter((n) => n === 'npm' || n === 'docker');
    const offered = await sweeper.offeredTargets();
    expect(host.invocations[0]).toEqual({
      command: 'find_programs',
      args: { names: 'docker,dotnet,npm,yarn,pnpm,pkcon' },
    });
    expect(offered.map((t) => [t.id, t.available])).toEqual([
      ['docker', true],
      ['dotnet', false],
      ['npm', true],
      ['yarn', false],
      ['pnpm', false],
      ['packages', false],
      ['temp', true],
    ]);
    expect(offered.find((t) => t.id === 'packages')!.missing).toContain('PackageKit (pkcon)');
  });

  it('runs the chosen clean-ups in order into the sweeper tab, volumes only when asked', async () => {
    host.answers['clean_temp_files'] = {
      folder: '/tmp',
      removed_files: 3,
      freed_bytes: 3 * 1024 * 1024,
      skipped_files: 1,
    };
    const run = sweeper.runClean(['docker', 'npm', 'temp']);
    await settle();
    expect(sweeper.isRunning()).toBe(true);
    await finishChildren({ npm: 1 });
    await run;
    expect(host.children.map((c) => [c.request.program, ...c.request.args])).toEqual([
      ['docker', 'system', 'prune', '-a', '-f'],
      ['npm', 'cache', 'clean', '--force'],
    ]);
    expect(texts()).toEqual([
      '[sweeper] 🧹 Starting cleanup for: docker, npm, temp',
      '[sweeper] ── Running: Docker System Prune',
      '[sweeper] $ docker system prune -a -f',
      '[sweeper] ✔ Docker System Prune completed.',
      '[sweeper] ── Running: NPM Cache Clean',
      '[sweeper] $ npm cache clean --force',
      '[sweeper] ✖ NPM Cache Clean exited with code 1.',
      '[sweeper] ── Running: Temp Files',
      '[sweeper] $ built-in: remove old temporary files',
      '[sweeper] Removed 3 files (3.0 MB) from /tmp.',
      '[sweeper] 1 files are in use or protected and stay.',
      '[sweeper] ✔ Temp Files completed.',
      '[sweeper] ✅ Cleanup complete.',
    ]);
    expect(lines.every((l) => l.projectId === SWEEPER_TAB_ID)).toBe(true);
    expect(sweeper.isRunning()).toBe(false);
    expect(sweeper.lastRunAt()).not.toBeNull();

    const withVolumes = sweeper.runClean(['docker'], { dockerVolumes: true });
    await finishChildren({});
    await withVolumes;
    expect(host.children.at(-1)!.request.args).toEqual([
      'system',
      'prune',
      '-a',
      '--volumes',
      '-f',
    ]);
  });

  it('ignores a request while a clean-up runs', async () => {
    const first = sweeper.runSingleClean('yarn');
    await settle();
    await sweeper.runClean(['npm']);
    await sweeper.runSingleClean('pnpm');
    await finishChildren({});
    await first;
    expect(host.children.map((c) => c.request.program)).toEqual(['yarn']);
  });

  it('records the result of a single clean-up and reports start failures', async () => {
    host.spawnFailures['pnpm'] = 'program not found: pnpm';
    await sweeper.runSingleClean('pnpm');
    expect(texts()).toEqual([
      '[sweeper] 🧹 PNPM Store Prune…',
      '[sweeper] $ pnpm store prune',
      '[sweeper] ✖ Failed to start pnpm: program not found: pnpm',
    ]);
    expect(sweeper.lastResult()).toEqual({
      target: 'pnpm',
      success: false,
      label: 'PNPM Store Prune',
    });
    const yarn = sweeper.runSingleClean('yarn');
    await finishChildren({ yarn: 2 });
    await yarn;
    expect(texts().at(-1)).toBe('[sweeper] ✖ Yarn Cache Clean failed (exit code 2).');
    const npm = sweeper.runSingleClean('npm');
    await finishChildren({});
    await npm;
    expect(sweeper.lastResult()).toEqual({
      target: 'npm',
      success: true,
      label: 'NPM Cache Clean',
    });
  });

  it('runs through cmd /c on Windows, with winget and the Windows temp step', async () => {
    host.windows = true;
    expect(sweeper.targets().map((t) => t.id)).toEqual([
      'docker',
      'dotnet',
      'npm',
      'yarn',
      'pnpm',
      'winget',
      'temp',
    ]);
    const run = sweeper.runClean(['winget']);
    await finishChildren({});
    await run;
    expect(host.children[0].request).toEqual({
      program: 'cmd',
      args: [
        '/c',
        'winget',
        'upgrade',
        '--all',
        '--accept-source-agreements',
        '--accept-package-agreements',
        '--silent',
      ],
    });
    expect(texts()).toContain(
      '[sweeper] $ cmd /c winget upgrade --all --accept-source-agreements --accept-package-agreements --silent',
    );
  });
});
