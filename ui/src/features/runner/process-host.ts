import { Injectable } from '@angular/core';
import { DESKTOP_ONLY, callPlugin, errorText, invokeNative } from '../../core/native/invoke-native';
import { nodaraShell } from '../../core/native/nodara-shell';

/** A program and its arguments, started directly (never through a shell string). */
export interface LaunchCommand {
  program: string;
  args: string[];
}

export interface LaunchRequest extends LaunchCommand {
  cwd?: string;
  /** Added to the app's own environment. */
  env?: Record<string, string>;
}

export interface ProcessExit {
  code: number | null;
  signal: number | null;
  /** The failure the shell reported while the child ran, if any. */
  error?: string;
}

export interface RunningProcess {
  pid: number;
  /** Settles once the child has ended (after its last output line). */
  exited: Promise<ProcessExit>;
}

export type OutputHandler = (kind: 'stdout' | 'stderr', line: string) => void;

interface SpawnEvent {
  kind: 'stdout' | 'stderr' | 'error' | 'terminated';
  /** The lines of one read of the stream: a flood arrives as a few events of many lines. */
  lines?: string[];
  message?: string;
  code?: number | null;
  signal?: number | null;
}

let channelCounter = 0;

/**
 * The runner's door to the desktop shell's process plug-in and native commands; tests replace
 * it with a fake. Every failure rejects with the shell's text.
 */
@Injectable({ providedIn: 'root' })
export class ProcessHost {
  /** True when programs must be started through "cmd /c" (Windows). */
  isWindows(): boolean {
    return nodaraShell()?.os?.family === 'windows';
  }

  /**
   * Starts a child and streams its lines. The channel is listened to before the spawn so that
   * no early line is lost.
   */
  async spawn(request: LaunchRequest, onOutput: OutputHandler): Promise<RunningProcess> {
    const shell = nodaraShell();
    if (!shell) throw DESKTOP_ONLY;
    const channel = `nodara-run-${Date.now()}-${++channelCounter}`;
    let settle!: (exit: ProcessExit) => void;
    const exited = new Promise<ProcessExit>((resolve) => (settle = resolve));
    let failure: string | undefined;
    const unlisten = shell.listen(channel, (payload) => {
      const event = payload as SpawnEvent;
      if (event.kind === 'stdout' || event.kind === 'stderr') {
        for (const line of event.lines ?? []) onOutput(event.kind, line);
      } else if (event.kind === 'error') {
        failure = event.message;
      } else if (event.kind === 'terminated') {
        unlisten();
        settle({ code: event.code ?? null, signal: event.signal ?? null, error: failure });
      }
    });
    try {
      const answer = await callPlugin<{ pid: number }>('shell', 'spawn', {
        program: request.program,
        args: request.args,
        ...(request.cwd ? { cwd: request.cwd } : {}),
        ...(request.env ? { env: request.env } : {}),
        channel,
      });
      return { pid: answer.pid, exited };
    } catch (e) {
      unlisten();
      throw errorText(e);
    }
  }

  /** Runs a program to its end and answers its exit code and output. */
  execute(
    request: LaunchRequest,
  ): Promise<{ code: number | null; stdout: string; stderr: string }> {
    return callPlugin('shell', 'execute', {
      program: request.program,
      args: request.args,
      ...(request.cwd ? { cwd: request.cwd } : {}),
      ...(request.env ? { env: request.env } : {}),
    });
  }

  /**
   * Ends a child with everything it started: the whole group gets SIGTERM, and SIGKILL after a
   * grace period. When the tree kill fails the child's group is killed directly.
   */
  async killTree(pid: number): Promise<void> {
    try {
      await callPlugin('shell', 'kill_tree', { pid });
    } catch {
      await callPlugin('shell', 'kill', { pid }).catch(() => undefined);
    }
  }

  invoke<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
    return invokeNative<T>(command, args);
  }
}
