import { Injectable, inject, signal } from '@angular/core';
import { Observable, Subject } from 'rxjs';
import { errorText } from '../../core/native/invoke-native';
import { ProjectLogLine, SWEEPER_TAB_ID } from '../projects';
import { LaunchCommand, ProcessExit, ProcessHost } from './process-host';
import { commandText, forPlatform } from './runner-commands';
import { SweepOptions, SweepTarget, TEMP_STEP_TEXT, sweepTargets } from './sweeper-targets';

export interface SweepResult {
  target: string;
  success: boolean;
  label: string;
}

/** A target as the settings view offers it. */
export interface OfferedTarget extends SweepTarget {
  available: boolean;
}

interface TempSweepAnswer {
  folder: string;
  removed_files: number;
  freed_bytes: number;
  skipped_files: number;
}

type Outcome =
  | { kind: 'exit'; exit: ProcessExit; program: string }
  | { kind: 'spawn-failed'; error: string; program: string };

function sizeText(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  const units = ['KB', 'MB', 'GB', 'TB'];
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit++;
  }
  return `${value.toFixed(1)} ${units[unit]}`;
}

/**
 * Global clean-ups (package caches, Docker, system upgrades, temporary files), one run at a time,
 * published as lines of the terminal's sweeper tab.
 */
@Injectable({ providedIn: 'root' })
export class SweeperService {
  private readonly host = inject(ProcessHost);
  private readonly logSubject = new Subject<ProjectLogLine>();
  private readonly running = signal(false);
  private readonly lastRun = signal<number | null>(null);
  private readonly last = signal<SweepResult | null>(null);

  readonly logs$: Observable<ProjectLogLine> = this.logSubject.asObservable();
  readonly isRunning = this.running.asReadonly();
  readonly lastRunAt = this.lastRun.asReadonly();
  readonly lastResult = this.last.asReadonly();

  targets(): SweepTarget[] {
    return sweepTargets(this.host.isWindows());
  }

  /** Every target of this system, with whether its tool is installed. */
  async offeredTargets(): Promise<OfferedTarget[]> {
    const targets = this.targets();
    const needed = [...new Set(targets.map((t) => t.needs).filter((n): n is string => !!n))];
    let installed: string[] = [];
    try {
      installed = await this.host.invoke<string[]>('find_programs', { names: needed.join(',') });
    } catch (e) {
      // Not knowing is no reason to hide a target: its run says what is missing.
      console.warn('[Sweeper] Could not look for the tools:', errorText(e));
      installed = needed;
    }
    return targets.map((t) => ({ ...t, available: !t.needs || installed.includes(t.needs) }));
  }

  async runClean(ids: readonly string[], options: SweepOptions = {}): Promise<void> {
    if (this.running()) return;
    this.running.set(true);
    try {
      this.log(`[sweeper] 🧹 Starting cleanup for: ${ids.join(', ')}`, 'info');
      for (const id of ids) {
        const target = this.targets().find((t) => t.id === id);
        if (!target) continue;
        this.log(`[sweeper] ── Running: ${target.logLabel}`, 'info');
        this.log(`[sweeper] $ ${this.stepText(target, options)}`, 'info');
        const outcome = await this.run(target, options);
        if (outcome.kind === 'spawn-failed') {
          this.log(`[sweeper] ✖ Failed to spawn ${outcome.program}: ${outcome.error}`, 'error');
        } else if (outcome.exit.error && outcome.exit.code === null) {
          this.log(`[sweeper] ✖ Error running ${outcome.program}: ${outcome.exit.error}`, 'error');
        } else if (outcome.exit.code === 0) {
          this.log(`[sweeper] ✔ ${target.logLabel} completed.`, 'success');
        } else {
          this.log(
            `[sweeper] ✖ ${target.logLabel} exited with code ${outcome.exit.code ?? 'unknown'}.`,
            'error',
          );
        }
      }
      this.lastRun.set(Date.now());
      this.log('[sweeper] ✅ Cleanup complete.', 'success');
    } finally {
      this.running.set(false);
    }
  }

  async runSingleClean(id: string, options: SweepOptions = {}): Promise<void> {
    if (this.running()) return;
    const target = this.targets().find((t) => t.id === id);
    if (!target) return;
    this.running.set(true);
    try {
      this.log(`[sweeper] 🧹 ${target.logLabel}…`, 'info');
      this.log(`[sweeper] $ ${this.stepText(target, options)}`, 'info');
      const outcome = await this.run(target, options);
      let success = false;
      if (outcome.kind === 'spawn-failed') {
        this.log(`[sweeper] ✖ Failed to start ${outcome.program}: ${outcome.error}`, 'error');
      } else if (outcome.exit.error && outcome.exit.code === null) {
        this.log(`[sweeper] ✖ Error: ${outcome.exit.error}`, 'error');
      } else if (outcome.exit.code === 0) {
        success = true;
        this.log(`[sweeper] ✔ ${target.logLabel} completed.`, 'success');
      } else {
        this.log(
          `[sweeper] ✖ ${target.logLabel} failed (exit code ${outcome.exit.code ?? 'unknown'}).`,
          'error',
        );
      }
      this.last.set({ target: id, success, label: target.logLabel });
    } finally {
      this.running.set(false);
    }
  }

  private launchOf(target: SweepTarget, options: SweepOptions): LaunchCommand | null {
    return target.command ? forPlatform(target.command(options), this.host.isWindows()) : null;
  }

  private stepText(target: SweepTarget, options: SweepOptions): string {
    const launch = this.launchOf(target, options);
    return launch ? commandText(launch) : TEMP_STEP_TEXT;
  }

  private async run(target: SweepTarget, options: SweepOptions): Promise<Outcome> {
    const launch = this.launchOf(target, options);
    if (!launch) return this.sweepTempFolder();
    const program = target.command!(options).program;
    try {
      const child = await this.host.spawn(launch, (kind, line) => this.log(line, kind));
      return { kind: 'exit', exit: await child.exited, program };
    } catch (e) {
      return { kind: 'spawn-failed', error: errorText(e), program };
    }
  }

  /** The native clean-up never fails: what it could not remove is counted and said. */
  private async sweepTempFolder(): Promise<Outcome> {
    const program = 'clean_temp_files';
    try {
      const a = await this.host.invoke<TempSweepAnswer>('clean_temp_files');
      this.log(
        `[sweeper] Removed ${a.removed_files} files (${sizeText(a.freed_bytes)}) from ${a.folder}.`,
        'stdout',
      );
      if (a.skipped_files > 0) {
        this.log(`[sweeper] ${a.skipped_files} files are in use or protected and stay.`, 'stdout');
      }
      return { kind: 'exit', exit: { code: 0, signal: null }, program };
    } catch (e) {
      return { kind: 'spawn-failed', error: errorText(e), program };
    }
  }

  private log(text: string, type: ProjectLogLine['type']): void {
    this.logSubject.next({ projectId: SWEEPER_TAB_ID, text, type, timestamp: Date.now() });
  }
}
