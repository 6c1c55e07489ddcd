import { Injectable } from '@angular/core';
import { Observable } from 'rxjs';
import { DESKTOP_ONLY, callPlugin, errorText, invokeNative } from './invoke-native';
import { NodaraShell, nodaraShell } from './nodara-shell';

export interface GitSummary {
  is_dirty: boolean;
  needs_push: boolean;
}

type SpawnEvent =
  // The lines of one read of the stream: a flood arrives as a few events of many lines.
  | { kind: 'stdout' | 'stderr'; lines: string[] }
  | { kind: 'error'; message: string }
  | { kind: 'terminated'; code: number | null; signal: number | null };

const TAG = '[NativeService]';

/** An scp source that starts with "-" would be read as an option; a line break could smuggle a second line into its remote command. */
function unsafeScpValue(value: string): boolean {
  return value.startsWith('-') || /[\r\n]/.test(value);
}

/**
 * The interface's only door to the native layer: named commands, plug-in operations and host
 * events. Every failure rejects with the native side's own text (a CommandError, a plug-in's
 * refusal, or "Desktop only feature" outside the desktop shell); nothing is turned into a value
 * that could be mistaken for an answer.
 */
@Injectable({ providedIn: 'root' })
export class NativeService {
  isDesktopShell(): boolean {
    return nodaraShell() !== null;
  }

  /** Runs a native command by name with its named arguments. */
  invoke<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
    return invokeNative<T>(command, args);
  }

  /** Calls a plug-in operation of the desktop shell. */
  plugin<T>(name: string, operation: string, args: Record<string, unknown> = {}): Promise<T> {
    return callPlugin<T>(name, operation, args);
  }

  /** Listens to a host event; outside the desktop shell nothing ever arrives. */
  listen(event: string, handler: (payload: unknown) => void): () => void {
    const shell = nodaraShell();
    return shell ? shell.listen(event, handler) : () => undefined;
  }

  /** Facts the host injected (its run-time settings, name and version, the OS); null in a browser. */
  host(): Pick<NodaraShell, 'config' | 'app' | 'os'> | null {
    const shell = nodaraShell();
    return shell ? { config: shell.config, app: shell.app, os: shell.os } : null;
  }

  isProjectCloned(path: string): Promise<boolean> {
    return this.reading('is_project_cloned', { path });
  }

  /** Rejects when the status cannot be read: an unknown state must never pass for a clean one. */
  checkGitStatus(path: string): Promise<GitSummary> {
    return this.reading('check_git_status', { path });
  }

  getGitRemote(path: string): Promise<string | null> {
    return this.reading('get_git_remote', { path });
  }

  detectProjectStack(path: string): Promise<string> {
    return this.reading('detect_project_stack', { path });
  }

  openInIde(path: string, ide: string): Promise<string> {
    return this.acting('open_in_ide', { path, ide });
  }

  /** An http(s) URL opens in the system browser (or a tab); anything else is a local path. */
  async openInBrowser(pathOrUrl: string): Promise<string> {
    if (/^https?:\/\//i.test(pathOrUrl)) {
      return (await this.openUrl(pathOrUrl)) === 'browser'
        ? 'Opened URL via browser'
        : 'Opened URL via fallback';
    }
    return this.acting('open_in_browser', { path: pathOrUrl });
  }

  openInFolder(path: string): Promise<string> {
    return this.acting('open_in_browser', { path });
  }

  async openUrlInBrowser(url: string): Promise<void> {
    await this.openUrl(url);
  }

  /** Which way the URL was opened: the shell's open, or a tab this page opened itself. */
  private async openUrl(url: string): Promise<'browser' | 'fallback'> {
    if (this.isDesktopShell()) {
      try {
        await callPlugin('shell', 'open', { target: url });
        return 'browser';
      } catch (e) {
        this.log('shell open failed, using a browser tab', e);
        window.open(url, '_blank');
        return 'fallback';
      }
    }
    // Outside the desktop shell the browser itself is the system browser.
    window.open(url, '_blank');
    return 'browser';
  }

  async deleteProjectFolder(path: string): Promise<void> {
    await this.acting('delete_project_folder', { path });
  }

  async cloneRepoToSubfolder(repoUrl: string, basePath: string): Promise<string> {
    try {
      return await invokeNative<string>('clone_repo', { repoUrl, basePath });
    } catch (error) {
      console.error(TAG, 'clone_repo failed', { repoUrl, basePath, error: errorText(error) });
      throw error;
    }
  }

  openInTerminal(path: string): Promise<string> {
    return this.acting('open_in_terminal', { path });
  }

  /** Opens the current or given folder in an IDE (the registered command is open_in_ide). */
  openIde(ide: string, path = '.'): Promise<string> {
    return this.acting('open_in_ide', { ide, path });
  }

  /**
   * Copies a remote folder with scp, streaming its output lines. The stream fails with the
   * "[nodara] ✖ …" text; unsubscribing ends scp, also when its pid arrives only afterwards.
   */
  sshCopy(host: string, remotePath: string, localPath: string): Observable<string> {
    return new Observable<string>((subscriber) => {
      const shell = nodaraShell();
      subscriber.next(`[nodara] 🔐 Connecting via SSH: ${host}:${remotePath} → ${localPath}`);
      if (!shell) {
        subscriber.error(`[nodara] ✖ Failed to spawn scp: ${DESKTOP_ONLY}`);
        return;
      }
      if (unsafeScpValue(host) || unsafeScpValue(remotePath) || localPath.startsWith('-')) {
        subscriber.error('[nodara] ✖ Failed to spawn scp: invalid argument');
        return;
      }
      const channel = `nodara-scp-${Date.now()}-${Math.random().toString(36).slice(2, 8)}`;
      let pid: number | null = null;
      let done = false;
      let abandoned = false;
      const kill = () => {
        if (pid !== null) shell.plugin('shell', 'kill', { pid }).catch(() => undefined);
      };
      const unlisten = shell.listen(channel, (payload) => {
        const event = payload as SpawnEvent;
        if (event.kind === 'stdout' || event.kind === 'stderr') {
          for (const line of event.lines) subscriber.next(line);
        } else if (event.kind === 'error') {
          done = true;
          subscriber.error(`[nodara] ✖ SSH error: ${event.message}`);
        } else if (event.kind === 'terminated') {
          done = true;
          if (event.code === 0) {
            subscriber.next('[nodara] ✔ SSH copy completed successfully.');
            subscriber.complete();
          } else {
            subscriber.error(`[nodara] ✖ scp exited with code ${event.code}.`);
          }
        }
      });
      shell
        .plugin('shell', 'spawn', {
          program: 'scp',
          args: ['-r', `${host}:${remotePath}`, localPath],
          channel,
        })
        .then((r) => {
          pid = (r as { pid: number }).pid;
          // The subscriber left while the spawn was under way: scp must not run on unwatched.
          if (abandoned && !done) kill();
        })
        .catch((e) => {
          done = true;
          subscriber.error(`[nodara] ✖ Failed to spawn scp: ${errorText(e)}`);
        });
      return () => {
        unlisten();
        if (done) return;
        abandoned = true;
        kill();
      };
    });
  }

  private async reading<T>(command: string, args: Record<string, unknown>): Promise<T> {
    try {
      return await invokeNative<T>(command, args);
    } catch (e) {
      if (e !== DESKTOP_ONLY) this.log(`${command} failed`, e);
      throw e;
    }
  }

  private async acting<T>(command: string, args: Record<string, unknown>): Promise<T> {
    try {
      return await invokeNative<T>(command, args);
    } catch (e) {
      this.log(`${command} failed`, e);
      throw e;
    }
  }

  private log(what: string, e: unknown): void {
    console.error(TAG, what, errorText(e));
  }
}
