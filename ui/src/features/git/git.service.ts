import { Injectable, inject, signal } from '@angular/core';
import { errorText } from '../../core/native/invoke-native';
import { NativeService } from '../../core/native/native.service';

/**
 * The git panel's and diff viewer's one door to git: each method forwards to the native command
 * of the same meaning. A failure is logged and rethrown, except that an unreadable repository
 * shows no changes and [0, 0] to sync.
 */
@Injectable({ providedIn: 'root' })
export class GitService {
  private readonly native = inject(NativeService);

  /** The file whose diff the viewer shows, kept across visits of the view. */
  readonly selectedDiffFile = signal<string | null>(null);
  readonly currentDiffContent = signal('');

  private async run<T>(what: string, command: string, args: Record<string, string>): Promise<T> {
    try {
      return await this.native.invoke<T>(command, args);
    } catch (e) {
      console.error(`GitService: Failed to ${what}`, errorText(e));
      throw e;
    }
  }

  async getChanges(path: string): Promise<string[]> {
    try {
      const lines = await this.run<string[]>('get changes', 'git_get_changes', { path });
      return Array.isArray(lines) ? lines : [];
    } catch {
      return [];
    }
  }

  getDiff(path: string, file: string): Promise<string> {
    return this.run('get diff', 'git_get_diff', { path, file });
  }

  getStagedDiff(path: string): Promise<string> {
    return this.run('get staged diff', 'git_get_staged_diff', { path });
  }

  stageFile(path: string, file: string): Promise<string> {
    return this.run('stage file', 'git_stage_file', { path, file });
  }

  unstageFile(path: string, file: string): Promise<string> {
    return this.run('unstage file', 'git_unstage_file', { path, file });
  }

  discardFile(path: string, file: string): Promise<string> {
    return this.run('discard file', 'git_discard_file', { path, file });
  }

  commit(path: string, message: string): Promise<string> {
    return this.run('commit', 'git_commit', { path, message });
  }

  push(path: string): Promise<string> {
    return this.run('push', 'git_push', { path });
  }

  pull(path: string): Promise<string> {
    return this.run('pull', 'git_pull', { path });
  }

  fetch(path: string): Promise<string> {
    return this.run('fetch', 'git_fetch', { path });
  }

  getCurrentBranch(path: string): Promise<string> {
    return this.run('get current branch', 'git_get_current_branch', { path });
  }

  async getSyncStatus(path: string): Promise<[number, number]> {
    try {
      const status = await this.run<[number, number]>('get sync status', 'git_get_sync_status', {
        path,
      });
      return Array.isArray(status) && status.length === 2 ? [status[0], status[1]] : [0, 0];
    } catch {
      return [0, 0];
    }
  }
}
