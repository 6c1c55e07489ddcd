import { Injectable } from '@angular/core';
import { Observable } from 'rxjs';
import { DESKTOP_ONLY, callPlugin, errorText, invokeNative } from './invoke-native';
import { nodaraShell } from './nodara-shell';

export interface GitSummary {
  is_dirty: boolean;
  needs_push: boolean;
}

type SpawnEvent =
  | { kind: 'stdout' | 'stderr'; line: string }
  | { kind: 'error'; message: string }
  | { kind: 'terminated'; code: number | null; signal: number | null };

const TAG = '[NativeService]';

/** The interface's only door to the native command layer. */
@Injectable({ providedIn: 'root' })
export class NativeService {
  isDesktopShell(): boolean {
    return nodaraShell() !== null;
  }

  async isProjectCloned(path: string): Promise<boolean> {
    try {
      return await invokeNative<boolean>('is_project_cloned', { path });
    } catch {
      return false;
    }
  }

  async checkGitStatus(path: string): Promise<GitSummary> {
    try {
      return await invokeNative<GitSummary>('check_git_status', { path });
    } catch (e) {
      this.log('check_git_status failed', e);
      return { is_dirty: false, needs_push: false };
    }
  }

  async getGitRemote(path: string): Promise<string | null> {
    try {
      return await invokeNative<string | null>('get_git_remote', { path });
    } catch (e) {
      this.log('get_git_remote failed', e);
      return null;
    }
  }

  async detectProjectStack(path: string): Promise<string> {
    try {
      return await invokeNative<string>('detect_project_stack', { path });
    } catch (e) {
      this.log('detect_project_stack failed', e);
      return 'unknown';
    }
  }

  openInIde(path: string, ide: string): Promise<string> {
    return this.acting('open_in_ide', { path, ide });
  }

  async openInBrowser(pathOrUrl: string): Promise<string> {
    if (/^https?:\/\//i.test(pathOrUrl)) {
      try {
        await this.openUrlInBrowser(pathOrUrl);
        return 'Opened URL via browser';
      } catch {
        window.open(pathOrUrl, '_blank');
        return 'Opened URL via fallback';
      }
    }
    if (!this.isDesktopShell()) return DESKTOP_ONLY;
    return this.acting('open_in_browser', { path: pathOrUrl });
  }

  openInFolder(path: string): Promise<string> {
    return this.acting('open_in_browser', { path });
  }

  async openUrlInBrowser(url: string): Promise<void> {
    if (this.isDesktopShell()) {
      try {
        await callPlugin('shell', 'open', { target: url });
        return;
      } catch (e) {
        this.log('shell open failed, using a browser tab', e);
      }
    }
    window.open(url, '_blank');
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

  /** Copies a remote folder with scp, streaming its output lines. */
  sshCopy(host: string, remotePath: string, localPath: string): Observable<string> {
    return new Observable<string>((subscriber) => {
      const shell = nodaraShell();
      subscriber.next(`[nodara] 🔐 Connecting via SSH: ${host}:${remotePath} → ${localPath}`);
      if (!shell) {
        subscriber.error(new Error(`[nodara] ✖ Failed to spawn scp: ${DESKTOP_ONLY}`));
        return;
      }
      // A value starting with "-" would be read by scp as an option.
      if ([host, remotePath, localPath].some((v) => v.startsWith('-'))) {
        subscriber.error(new Error('[nodara] ✖ Failed to spawn scp: invalid argument'));
        return;
      }
      const channel = `nodara-scp-${Date.now()}-${Math.random().toString(36).slice(2, 8)}`;
      let pid: number | null = null;
      let done = false;
      const unlisten = shell.listen(channel, (payload) => {
        const event = payload as SpawnEvent;
        if (event.kind === 'stdout' || event.kind === 'stderr') {
          subscriber.next(event.line);
        } else if (event.kind === 'error') {
          done = true;
          subscriber.error(new Error(`[nodara] ✖ SSH error: ${event.message}`));
        } else if (event.kind === 'terminated') {
          done = true;
          if (event.code === 0) {
            subscriber.next('[nodara] ✔ SSH copy completed successfully.');
            subscriber.complete();
          } else {
            subscriber.error(new Error(`[nodara] ✖ scp exited with code ${event.code}.`));
          }
        }
      });
      shell
        .plugin('shell', 'spawn', {
          program: 'scp',
          args: ['-r', `${host}:${remotePath}`, localPath],
          channel,
        })
        .then((r) => (pid = (r as { pid: number }).pid))
        .catch((e) => {
          done = true;
          subscriber.error(new Error(`[nodara] ✖ Failed to spawn scp: ${errorText(e)}`));
        });
      return () => {
        unlisten();
        if (!done && pid !== null) shell.plugin('shell', 'kill', { pid }).catch(() => undefined);
      };
    });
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
