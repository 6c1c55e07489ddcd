import { Injectable, inject, signal } from '@angular/core';
import { Observable, Subject } from 'rxjs';
import { errorText } from '../../core/native/invoke-native';
import { NativeService } from '../../core/native/native.service';
import { Project, ProjectLogLine } from '../projects';
import { ProjectSecretService } from '../vault';
import { DEFAULT_WORKSPACE_ID, EMPTY_WORKSPACE_ID } from '../workspaces';
import { CustomCommandApprovals } from './custom-command-approvals';
import { LaunchCommand, ProcessExit, ProcessHost } from './process-host';
import {
  DEV_ENV,
  NODE_STACKS,
  NPM_INSTALL,
  QUIET_ENV,
  RECOVERABLE_STACKS,
  announcesStartup,
  commandText,
  customCommandLines,
  customLineCommand,
  forPlatform,
  isLocalUrl,
  mentionsMissingDependencies,
  nodeStartScript,
  packageScripts,
  portOf,
  relativeTo,
  testCommandFor,
  trimFolder,
} from './runner-commands';
import { OutputTail } from './output-tail';
import { findUrls, stripAnsi } from './terminal-format';
import { TunnelRunner } from './tunnel-runner';

type LogType = ProjectLogLine['type'];

/** A child the runner watches, under its key ("{id}", "{id}_test" or "{id}_tunnel"). */
export interface LiveProcess {
  key: string;
  /** Null until the shell has answered the spawn. */
  pid: number | null;
  stoppedOnPurpose: boolean;
}

/** Silence before the first "still working" line, and between them. */
export const WAITING_INTERVAL_MS = 10_000;
/** The diagnosis tail: the end of the output the exit handling searches. */
const TAIL_CHARS = 2000;
/** Stacks whose project starts no development process. */
const NO_PROCESS = new Set(['static']);

/**
 * Starts, watches and stops projects, their tests and their tunnels. Every program goes through
 * the desktop shell; every outcome is a log line on `logs$`, never an exception to the views.
 */
@Injectable({ providedIn: 'root' })
export class ProjectRunnerService {
  private readonly host = inject(ProcessHost);
  private readonly native = inject(NativeService);
  private readonly secrets = inject(ProjectSecretService);
  private readonly approvals = inject(CustomCommandApprovals);
  private readonly tunnels = inject(TunnelRunner);

  private readonly logSubject = new Subject<ProjectLogLine>();
  private readonly endedSubject = new Subject<string>();
  private readonly live = new Map<string, LiveProcess>();

  /** Every line of every program the runner and the task runner start. */
  readonly logs$: Observable<ProjectLogLine> = this.logSubject.asObservable();
  /** Ids of projects whose development process ended by itself (or was never started). */
  readonly ended$: Observable<string> = this.endedSubject.asObservable();

  private readonly running = signal<ReadonlySet<string>>(new Set());
  readonly runningIds = this.running.asReadonly();
  private readonly ports = signal<Readonly<Record<string, string>>>({});
  readonly projectPorts = this.ports.asReadonly();
  readonly activeTunnels = this.tunnels.activeTunnels;
  readonly tunnelUrls = this.tunnels.tunnelUrls;

  constructor() {
    this.tunnels.attach({
      log: (id, text, type) => this.log(id, text, type),
      restartProject: async (project) => {
        await this.stopProject(project.id);
        await new Promise((r) => setTimeout(r, 1500));
        await this.runProject(project);
      },
    });
  }

  /** Publishes a line on the runner's stream (also used by the task runner). */
  log(projectId: string, text: string, type: LogType): void {
    this.logSubject.next({ projectId, text, type, timestamp: Date.now() });
  }

  isLive(key: string): boolean {
    return this.live.has(key);
  }

  // ---- Starting ----

  async runProject(project: Project, isRetry = false): Promise<void> {
    const id = project.id;
    if (this.live.has(id)) {
      this.log(id, `[nodara] Process for "${project.name}" is already running.`, 'info');
      return;
    }
    if (NO_PROCESS.has(project.stack)) {
      await this.openStaticSite(project);
      return;
    }
    // Held from here on, so that a second click while secrets load does not start a second copy.
    const slot = this.track(id, true);
    try {
      const started = await this.startDevelopmentProcess(project, slot, isRetry);
      if (!started) this.finish(slot, project.id);
    } catch (e) {
      this.log(id, `[nodara] ✖ Failed to spawn process: ${errorText(e)}`, 'error');
      this.finish(slot, project.id);
    }
  }

  /** True when a process now runs (or a sequence of custom commands is under way). */
  private async startDevelopmentProcess(
    project: Project,
    slot: LiveProcess,
    isRetry: boolean,
  ): Promise<boolean> {
    const id = project.id;
    const windows = this.host.isWindows();
    // The orphan look-up needs nothing the steps before the spawn find out: it runs meanwhile.
    const orphans = this.endOrphans(project);
    let command: LaunchCommand | null = await this.commandFor(project);
    if (slot.stoppedOnPurpose) return false;
    const env: Record<string, string> = { ...DEV_ENV, ...(await this.secretEnv(project)) };
    if (slot.stoppedOnPurpose) return false;

    if (project.stack === 'unknown') {
      const lines = customCommandLines(project.customStartCommand);
      if (!project.customStartCommand?.trim()) {
        this.log(
          id,
          '[nodara] ✖ Stack is set to "Other / Unknown" but no Custom Start Command is defined.',
          'error',
        );
        this.log(
          id,
          '[nodara] 💡 Edit the project and fill in the "Custom Start Command" field to enable auto-start.',
          'info',
        );
        return false;
      }
      if (lines.length === 0) {
        this.log(id, '[nodara] ✖ Custom Start Command is empty after parsing.', 'error');
        return false;
      }
      if (!(await this.approvals.confirmOnce(project, lines.join('\n')))) {
        this.log(id, '[nodara] 🚫 Custom start command not run: it was not confirmed.', 'info');
        return false;
      }
      if (slot.stoppedOnPurpose) return false;
      if (lines.length > 1) {
        void this.runSequence(project, slot, lines, env);
        return true;
      }
      this.log(id, `[nodara] 🔧 Using custom start command: ${lines[0]}`, 'info');
      command = customLineCommand(lines[0], windows);
    }
    if (!command) {
      this.log(id, `[nodara] No runner configured for stack: ${project.stack}`, 'error');
      return false;
    }

    await this.cleanUpOrphans(project, orphans);
    if (slot.stoppedOnPurpose) return false;
    const launch = forPlatform(command, windows);
    this.log(id, `[nodara] ▶ Starting "${project.name}" (${project.stack})...`, 'info');
    this.log(id, `[nodara] $ ${commandText(launch)}`, 'info');
    const watch = this.watchDevelopmentOutput(project);
    let running;
    try {
      running = await this.spawnWithNgFallback(launch, project, env, watch.onOutput);
    } catch (e) {
      watch.stop();
      this.log(id, `[nodara] ✖ Failed to spawn process: ${errorText(e)}`, 'error');
      return false;
    }
    slot.pid = running.pid;
    this.log(id, '[nodara] ⏳ Process spawned. Awaiting output...', 'info');
    if (slot.stoppedOnPurpose) void this.host.killTree(running.pid);
    void running.exited.then((exit) => {
      watch.stop();
      void this.onDevelopmentExit(project, slot, exit, watch.tail(), isRetry);
    });
    return true;
  }

  /**
   * "ng" when the Angular CLI is on PATH, else the project's own through "npx ng" (Linux; on
   * Windows "cmd" finds either).
   */
  private async spawnWithNgFallback(
    launch: LaunchCommand,
    project: Project,
    env: Record<string, string>,
    onOutput: (kind: 'stdout' | 'stderr', line: string) => void,
  ) {
    const request = { ...launch, cwd: project.path, env };
    try {
      return await this.host.spawn(request, onOutput);
    } catch (e) {
      if (launch.program !== 'ng' || !/program not found/.test(errorText(e))) throw e;
      return this.host.spawn(
        { ...request, program: 'npx', args: ['ng', ...launch.args] },
        onOutput,
      );
    }
  }

  private async commandFor(project: Project): Promise<LaunchCommand | null> {
    const id = project.id;
    switch (project.stack) {
      case 'angular': {
        const port = this.ports()[id] ?? '0';
        return { program: 'ng', args: ['serve', '--port', port] };
      }
      case 'tauri':
        return { program: 'npm', args: ['run', 'tauri', 'dev'] };
      case 'react':
      case 'node': {
        const script = nodeStartScript(packageScripts(await this.readPackageJson(project)));
        this.log(id, `[nodara] 🧠 Node Intelligence: "${script}" script detected.`, 'info');
        return { program: 'npm', args: ['run', script] };
      }
      case 'dotnet': {
        const found = await this.host
          .invoke<string[]>('find_files_by_pattern', { path: project.path, pattern: '*.csproj' })
          .catch(() => []);
        if (found.length === 0)
          return { program: 'dotnet', args: ['run', '--launch-profile', 'http'] };
        this.log(
          id,
          `[nodara] 🧠 .NET Intelligence: Found project file at ${relativeTo(project.path, found[0])}`,
          'info',
        );
        return {
          program: 'dotnet',
          args: ['run', '--project', found[0], '--launch-profile', 'http'],
        };
      }
      case 'go':
        return { program: 'go', args: ['run', '.'] };
      case 'docker':
        return { program: 'docker', args: ['compose', 'up', '--no-ansi'] };
      default:
        return null;
    }
  }

  private async readPackageJson(project: Project): Promise<string | null> {
    const folder = trimFolder(project.path);
    const sep = folder.includes('\\') && !folder.includes('/') ? '\\' : '/';
    return this.host
      .invoke<string>('read_absolute_file', { path: `${folder}${sep}package.json` })
      .catch(() => null);
  }

  /** The project's team secrets as environment variables; their values are never logged. */
  private async secretEnv(project: Project): Promise<Record<string, string>> {
    const ws = project.workspaceId;
    if (!ws || ws === DEFAULT_WORKSPACE_ID || ws === EMPTY_WORKSPACE_ID) return {};
    const id = project.id;
    this.log(id, '[nodara] 🔐 Fetching E2E encrypted secrets...', 'info');
    try {
      const opened = await this.secrets.getDecryptedSecrets(id);
      const env: Record<string, string> = {};
      for (const s of opened)
        if (/^[A-Za-z_][A-Za-z0-9_]*$/.test(s.keyName)) env[s.keyName] = s.value;
      const n = Object.keys(env).length;
      if (n > 0) this.log(id, `[nodara] 🔐 Injected ${n} secrets into environment.`, 'info');
      return env;
    } catch (e) {
      this.log(id, `[nodara] ✖ Failed to decrypt project secrets: ${errorText(e)}`, 'error');
      return {};
    }
  }

  /**
   * Ends what an earlier run of this project left behind: only this user's processes inside the
   * project folder, as the native side finds them (`ended` comes from `endOrphans`). Failures are
   * ignored.
   */
  private async cleanUpOrphans(
    project: Project,
    ended: Promise<{ name: string; ended: boolean }[]>,
  ): Promise<void> {
    const id = project.id;
    const stack = project.stack;
    if (stack === 'docker') {
      this.log(
        id,
        '[nodara] 🧹 Running docker compose down to clean up orphaned containers...',
        'info',
      );
      const down = forPlatform(
        { program: 'docker', args: ['compose', 'down'] },
        this.host.isWindows(),
      );
      await this.host.execute({ ...down, cwd: project.path }).catch(() => undefined);
      return;
    }
    for (const p of (await ended).filter((x) => x.ended)) {
      if (stack === 'go')
        this.log(id, `[nodara] 🔪 Cleaned up orphaned Go process: ${p.name}`, 'info');
      else if (stack === 'dotnet')
        this.log(id, `[nodara] 🔪 Cleaned up orphaned process: ${p.name}`, 'info');
      else this.log(id, `[nodara] 🔪 Cleaned up orphaned ${p.name} for "${project.name}".`, 'info');
    }
  }

  /** The native orphan clean-up for the stacks that have one; never fails (nothing found). */
  private async endOrphans(project: Project): Promise<{ name: string; ended: boolean }[]> {
    const stack = project.stack;
    if (stack !== 'go' && stack !== 'dotnet' && !NODE_STACKS.includes(stack)) return [];
    try {
      return await this.host.invoke('end_project_processes', { path: project.path });
    } catch {
      return [];
    }
  }

  /**
   * Output handling of a development process: lines to the log, the diagnosis tail, start-up
   * detection, ports, the first local address opened, and "still working" lines while silent.
   */
  private watchDevelopmentOutput(project: Project) {
    const id = project.id;
    const tail = new OutputTail(TAIL_CHARS);
    let detected = false;
    let opened = false;
    // One timer at a time, re-armed only when it fires: a flood of output costs no timer work.
    let lastOutput = Date.now();
    let timer: ReturnType<typeof setTimeout> | null = null;
    const arm = (delay: number) => {
      timer = setTimeout(check, Math.max(0, delay));
    };
    const check = () => {
      timer = null;
      if (detected) return;
      const silent = Date.now() - lastOutput;
      const steps = Math.floor(silent / WAITING_INTERVAL_MS);
      if (steps >= 1) {
        this.log(
          id,
          `[nodara] ⏱️ Process is working... (${(steps * WAITING_INTERVAL_MS) / 1000}s elapsed, awaiting output)`,
          'info',
        );
      }
      arm((steps + 1) * WAITING_INTERVAL_MS - silent);
    };
    arm(WAITING_INTERVAL_MS);
    const onOutput = (kind: 'stdout' | 'stderr', line: string) => {
      this.log(id, line, kind);
      tail.add(line);
      // Most lines of a flood hold no address: they skip the two pattern scans.
      const urls = line.includes('http')
        ? findUrls(stripAnsi(line)).map((u) => u.replace(/\\$/, ''))
        : [];
      if (!detected && announcesStartup(line, urls.length > 0)) {
        detected = true;
        this.log(id, '[nodara] 🎉 App startup detected successfully!', 'success');
      }
      lastOutput = Date.now();
      for (const url of urls) {
        const port = portOf(url);
        if (port) this.ports.update((p) => (p[id] === port ? p : { ...p, [id]: port }));
        if (!opened && project.stack !== 'tauri' && isLocalUrl(url)) {
          opened = true;
          this.log(
            id,
            `[nodara] 🚀 App is live! Automatically opening ${url} in default browser...`,
            'success',
          );
          this.native
            .openUrlInBrowser(url)
            .catch((e) =>
              this.log(id, `[nodara] ✖ Failed to open browser: ${errorText(e)}`, 'error'),
            );
        }
      }
    };
    return {
      onOutput,
      tail: () => tail.text(),
      stop: () => {
        if (timer !== null) clearTimeout(timer);
        timer = null;
      },
    };
  }

  private async onDevelopmentExit(
    project: Project,
    slot: LiveProcess,
    exit: ProcessExit,
    tail: string,
    isRetry: boolean,
  ): Promise<void> {
    const id = project.id;
    const code = exit.code === null ? 'unknown' : String(exit.code);
    if (slot.stoppedOnPurpose) {
      this.log(id, '[nodara] ■ Process terminated.', 'info');
      this.finish(slot, id);
      return;
    }
    if (exit.code === 0) {
      this.log(id, '[nodara] ✔ Process exited cleanly (code 0).', 'success');
      this.finish(slot, id);
      return;
    }
    if (exit.error) this.log(id, `[nodara] ✖ ${exit.error}`, 'error');
    if (
      !isRetry &&
      RECOVERABLE_STACKS.includes(project.stack) &&
      mentionsMissingDependencies(tail)
    ) {
      // The project stays live (and stoppable) while its dependencies install.
      const recovered = await this.recoverDependencies(project, slot);
      if (slot.stoppedOnPurpose) {
        this.finish(slot, id);
        return;
      }
      if (recovered) {
        this.log(id, `[nodara] ▶ Restarting "${project.name}"...`, 'info');
        this.log(id, '[nodara] 🔄 Auto-recovery complete. Initializing run...', 'info');
        this.untrack(slot);
        await this.runProject(project, true);
        return;
      }
      this.log(id, `[nodara] ✖ Process exited with code ${code} (Auto-recovery failed).`, 'error');
      this.finish(slot, id);
      return;
    }
    this.log(id, `[nodara] ✖ Process exited with code ${code}.`, 'error');
    this.finish(slot, id);
  }

  private async recoverDependencies(project: Project, slot: LiveProcess): Promise<boolean> {
    const id = project.id;
    this.log(
      id,
      "[nodara] 🔧 Auto-recovery: Missing dependencies detected. Running 'npm install'...",
      'info',
    );
    let exit: ProcessExit;
    try {
      const install = await this.host.spawn(
        {
          ...forPlatform(NPM_INSTALL, this.host.isWindows()),
          cwd: project.path,
          env: { ...QUIET_ENV },
        },
        (_kind, line) => this.log(id, line, 'info'),
      );
      slot.pid = install.pid;
      if (slot.stoppedOnPurpose) void this.host.killTree(install.pid);
      exit = await install.exited;
    } catch (e) {
      exit = { code: null, signal: null, error: errorText(e) };
    }
    slot.pid = null;
    if (slot.stoppedOnPurpose) return false;
    if (exit.code === 0) {
      this.log(id, "[nodara] ✔ Auto-recovery 'npm install' completed successfully.", 'success');
      return true;
    }
    const code = exit.code === null ? 'unknown' : String(exit.code);
    this.log(id, `[nodara] ✖ Auto-recovery 'npm install' failed with code ${code}.`, 'error');
    return false;
  }

  /**
   * A multi-line custom command: each line in turn, each one's process held under the project's
   * key, so that Stop ends whichever line is running and the rest never start.
   */
  private async runSequence(
    project: Project,
    slot: LiveProcess,
    lines: string[],
    env: Record<string, string>,
  ): Promise<void> {
    const id = project.id;
    const windows = this.host.isWindows();
    this.log(id, `[nodara] 🔧 Running ${lines.length} custom commands sequentially...`, 'info');
    try {
      for (const line of lines) {
        if (slot.stoppedOnPurpose) return;
        this.log(id, `[nodara] $ ${line}`, 'info');
        let exit: ProcessExit;
        try {
          const child = await this.host.spawn(
            { ...forPlatform(customLineCommand(line, windows), windows), cwd: project.path, env },
            (kind, text) => this.log(id, text, kind),
          );
          slot.pid = child.pid;
          if (slot.stoppedOnPurpose) void this.host.killTree(child.pid);
          exit = await child.exited;
          slot.pid = null;
        } catch (e) {
          this.log(id, `[nodara] ✖ Failed to run: ${line} → ${errorText(e)}`, 'error');
          return;
        }
        if (slot.stoppedOnPurpose) {
          this.log(id, '[nodara] ■ Process terminated.', 'info');
          return;
        }
        if (exit.code !== 0) {
          const code = exit.code === null ? 'unknown' : String(exit.code);
          this.log(id, `[nodara] ✖ Command failed (code ${code}): ${line}`, 'error');
          return;
        }
        this.log(id, `[nodara] ✔ Done: ${line}`, 'success');
      }
      this.log(id, '[nodara] 🎉 All custom commands completed successfully.', 'success');
    } finally {
      this.finish(slot, id);
    }
  }

  private async openStaticSite(project: Project): Promise<void> {
    const id = project.id;
    this.log(id, '[nodara] 🌐 Static site detected — opening in default browser...', 'info');
    const folder = trimFolder(project.path);
    const sep = folder.includes('\\') && !folder.includes('/') ? '\\' : '/';
    try {
      const answer = await this.native
        .openInBrowser(`${folder}${sep}index.html`)
        .catch(() => this.native.openInBrowser(folder));
      this.log(id, `[nodara] ✔ ${answer}`, 'success');
    } catch (e) {
      this.log(id, `[nodara] ✖ Could not open in browser: ${errorText(e)}`, 'error');
    }
  }

  // ---- Stopping ----

  /** Ends the project's development process and test run with everything they started. */
  async stopProject(projectId: string): Promise<void> {
    if (await this.endProcesses(projectId)) {
      this.log(projectId, '[nodara] ■ Process stopped by user.', 'info');
    }
  }

  /** As `stopProject`, for a closed tab; false when nothing was running. */
  async killProject(projectId: string): Promise<boolean> {
    const any = await this.endProcesses(projectId);
    if (any)
      this.log(projectId, '[nodara] ■ Processo encerrado pelo usuário (tab fechada).', 'info');
    return any;
  }

  private async endProcesses(projectId: string): Promise<boolean> {
    const slots = [projectId, `${projectId}_test`]
      .map((k) => this.live.get(k))
      .filter((s): s is LiveProcess => !!s);
    await Promise.all(
      slots.map(async (slot) => {
        slot.stoppedOnPurpose = true;
        this.untrack(slot);
        if (slot.pid !== null) await this.host.killTree(slot.pid);
      }),
    );
    return slots.length > 0;
  }

  // ---- Tests ----

  async resolveTestCommand(project: Project): Promise<string | null> {
    const command = await this.testCommand(project);
    return command ? commandText(command) : null;
  }

  private async testCommand(project: Project): Promise<LaunchCommand | null> {
    const needsScripts = ['node', 'react', 'tauri'].includes(project.stack);
    const scripts = needsScripts ? packageScripts(await this.readPackageJson(project)) : null;
    return testCommandFor(project.stack, scripts);
  }

  /** Runs the project's tests; true when they passed. */
  async runTests(project: Project): Promise<boolean> {
    const id = project.id;
    const key = `${id}_test`;
    const command = await this.testCommand(project);
    if (!command) {
      this.log(id, `[nodara] ✖ No test command found for stack: ${project.stack}`, 'error');
      return false;
    }
    if (this.live.has(key)) {
      this.log(id, '[nodara] 🧪 Tests are already running for this project.', 'info');
      return false;
    }
    const slot = this.track(key);
    this.log(id, `[nodara] 🧪 Running tests: ${commandText(command)}`, 'info');
    const launch = forPlatform(command, this.host.isWindows());
    let exit: ProcessExit;
    try {
      const child = await this.spawnWithNgFallback(
        launch,
        project,
        { ...QUIET_ENV },
        (kind, line) => this.log(id, line, kind),
      );
      slot.pid = child.pid;
      if (slot.stoppedOnPurpose) void this.host.killTree(child.pid);
      exit = await child.exited;
    } catch (e) {
      this.untrack(slot);
      this.log(id, `[nodara] ✖ Failed to spawn test process: ${errorText(e)}`, 'error');
      return false;
    }
    this.untrack(slot);
    if (exit.code === 0) {
      this.log(id, '[nodara] ✔ Tests completed successfully.', 'success');
      return true;
    }
    const code = exit.code === null ? 'unknown' : String(exit.code);
    this.log(id, `[nodara] ✖ Tests failed with exit code ${code}.`, 'error');
    return false;
  }

  // ---- IDE ----

  async openWithIde(project: Project): Promise<void> {
    const id = project.id;
    const ide = project.ide || 'antigravity2';
    if (ide === 'none') {
      this.log(id, `[nodara] No IDE configured for "${project.name}".`, 'info');
      return;
    }
    this.log(id, `[nodara] 🖥️ Opening "${project.name}" with ${ide}...`, 'info');
    try {
      const answer = await this.native.openIde(ide, project.path);
      this.log(id, `[nodara] ✔ ${answer}`, 'success');
    } catch (e) {
      this.log(id, `[nodara] ✖ Failed to launch ${ide}: ${errorText(e)}`, 'error');
    }
  }

  // ---- Tunnels ----

  exposePort(project: Project, port: number | string): Promise<void> {
    return this.tunnels.exposePort(project, port);
  }

  stopTunnel(projectId: string): Promise<void> {
    return this.tunnels.stopTunnel(projectId);
  }

  // ---- Bookkeeping ----

  /** Holds a key; a development process also marks its project as running. */
  private track(key: string, development = false): LiveProcess {
    const slot: LiveProcess = { key, pid: null, stoppedOnPurpose: false };
    this.live.set(key, slot);
    if (development) this.running.update((s) => new Set(s).add(key));
    return slot;
  }

  /** Forgets a process, unless a newer one already holds its key. */
  private untrack(slot: LiveProcess): void {
    if (this.live.get(slot.key) !== slot) return;
    this.live.delete(slot.key);
    if (this.running().has(slot.key)) {
      this.running.update((s) => {
        const next = new Set(s);
        next.delete(slot.key);
        return next;
      });
    }
  }

  /** The development process is over for good: the project is no longer running. */
  private finish(slot: LiveProcess, projectId: string): void {
    const wasCurrent = this.live.get(slot.key) === slot;
    this.untrack(slot);
    if (wasCurrent && !slot.stoppedOnPurpose) this.endedSubject.next(projectId);
  }
}
