import { DestroyRef, Injectable, computed, inject, signal } from '@angular/core';
import { DialogBridge } from '../../core/native/dialog-bridge';
import { errorText } from '../../core/native/invoke-native';
import { Project, ProjectStore, workspaceOf } from '../projects';
import { isDirty, stagedLines, unstagedLines } from './change-line';
import { FileSelection, NO_SELECTION, clickFile, fileKey } from './file-selection';
import { GitService } from './git.service';

export interface SyncCounts {
  ahead: number;
  behind: number;
}

const NOT_A_REPOSITORY = 'not a git repository';

/** A copy of `map` with `key` set: the maps live in signals and change only by replacement. */
function withEntry<T>(map: ReadonlyMap<string, T>, key: string, value: T): Map<string, T> {
  const next = new Map(map);
  next.set(key, value);
  return next;
}

/**
 * What the git panel knows of each listed repository while the panel exists: change lines,
 * branch, ahead/behind, the card's error text, which cards are open, the filters and the row
 * selection; and the two ways of reading a repository (one card's refresh, the scan of all).
 * Every refresh also tells the project store whether the project is still dirty.
 */
@Injectable()
export class RepoStatus {
  private readonly git = inject(GitService);
  private readonly store = inject(ProjectStore);
  private readonly dialogs = inject(DialogBridge);
  private destroyed = false;

  readonly repoChanges = signal<ReadonlyMap<string, readonly string[]>>(new Map());
  readonly repoBranches = signal<ReadonlyMap<string, string>>(new Map());
  readonly repoSyncStatus = signal<ReadonlyMap<string, SyncCounts>>(new Map());
  readonly repoErrors = signal<ReadonlyMap<string, string>>(new Map());
  readonly expandedRepos = signal<ReadonlySet<string>>(new Set());
  readonly showOnlyDirty = signal(true);
  readonly selectedWorkspaceFilter = signal<string | null>(null);
  readonly isSyncingAll = signal(false);
  readonly selection = signal<FileSelection>(NO_SELECTION);

  /** Cloned projects, dirty first and then by name, as the filters allow. */
  readonly gitProjects = computed(() => {
    const onlyDirty = this.showOnlyDirty();
    const workspace = this.selectedWorkspaceFilter();
    return this.store
      .projects()
      .filter((p) => p.isCloned)
      .filter((p) => !onlyDirty || p.isDirty)
      .filter((p) => workspace === null || workspaceOf(p) === workspace)
      .sort((a, b) =>
        a.isDirty === b.isDirty ? a.name.localeCompare(b.name) : a.isDirty ? -1 : 1,
      );
  });

  constructor() {
    inject(DestroyRef).onDestroy(() => (this.destroyed = true));
  }

  stagedChanges(projectId: string): string[] {
    return stagedLines(this.repoChanges().get(projectId) ?? []);
  }

  unstagedChanges(projectId: string): string[] {
    return unstagedLines(this.repoChanges().get(projectId) ?? []);
  }

  errorOf(projectId: string): string {
    return this.repoErrors().get(projectId) ?? '';
  }

  setError(projectId: string, text: string): void {
    this.repoErrors.update((m) => withEntry(m, projectId, text));
  }

  /** A native failure the user must see: git's own text in a message box. */
  report(error: unknown): void {
    void this.dialogs.message(errorText(error), { title: 'Git Error', kind: 'error' });
  }

  // ---- Reading repositories ----

  /** Re-reads one repository; after every action and when its card opens. */
  async refresh(project: Project): Promise<void> {
    try {
      const lines = await this.git.getChanges(project.path);
      this.repoChanges.update((m) => withEntry(m, project.id, lines));
      let branch: string;
      let ahead: number;
      let behind: number;
      try {
        branch = await this.git.getCurrentBranch(project.path);
        [ahead, behind] = await this.git.getSyncStatus(project.path);
      } catch (e) {
        this.repoBranches.update((m) => withEntry(m, project.id, ''));
        throw e;
      }
      this.repoBranches.update((m) => withEntry(m, project.id, branch));
      this.repoSyncStatus.update((m) => withEntry(m, project.id, { ahead, behind }));
      this.setError(project.id, '');
      this.keepDirtyFlag(project.id, isDirty(lines, ahead, behind));
    } catch (e) {
      if (errorText(e).includes(NOT_A_REPOSITORY)) {
        this.setError(project.id, 'Not a git repository');
        return;
      }
      console.error('[GitPanel] Failed to refresh', project.name, errorText(e));
      this.report(e);
    }
  }

  /**
   * Reads every cloned project once, in store order, to set its dirty flag (and to fill the
   * cards with what was read). One project failing does not stop the others; a panel that went
   * away stops before the next project.
   */
  async syncAllProjectsStatus(): Promise<void> {
    if (this.isSyncingAll()) return;
    this.isSyncingAll.set(true);
    for (const project of this.store.projects().filter((p) => p.isCloned)) {
      if (this.destroyed) return;
      try {
        const lines = await this.git.getChanges(project.path);
        const [ahead, behind] = await this.git.getSyncStatus(project.path);
        this.repoChanges.update((m) => withEntry(m, project.id, lines));
        this.repoSyncStatus.update((m) => withEntry(m, project.id, { ahead, behind }));
        this.keepDirtyFlag(project.id, isDirty(lines, ahead, behind));
      } catch (e) {
        console.error('Failed to sync project status', project.name, errorText(e));
      }
    }
    this.isSyncingAll.set(false);
  }

  private keepDirtyFlag(projectId: string, dirty: boolean): void {
    const current = this.store.get(projectId);
    if (current && current.isDirty !== dirty)
      this.store.updateProject(projectId, { isDirty: dirty });
  }

  // ---- Cards and rows ----

  toggleExpand(project: Project): void {
    this.clearSelection();
    const open = new Set(this.expandedRepos());
    if (open.delete(project.id)) {
      this.expandedRepos.set(open);
      return;
    }
    open.add(project.id);
    this.expandedRepos.set(open);
    void this.refresh(project);
  }

  clearSelection(): void {
    this.selection.set(NO_SELECTION);
  }

  isSelected(projectId: string, line: string): boolean {
    return this.selection().keys.has(fileKey(projectId, line));
  }

  onFileClick(
    event: { ctrlKey: boolean; metaKey: boolean; shiftKey: boolean },
    projectId: string,
    line: string,
    isStaged: boolean,
  ): void {
    const list = isStaged ? this.stagedChanges(projectId) : this.unstagedChanges(projectId);
    this.selection.set(
      clickFile(this.selection(), {
        projectId,
        line,
        list,
        toggle: event.ctrlKey || event.metaKey,
        range: event.shiftKey,
      }),
    );
  }

  /** The selected lines of `projectId` that are in `list`. */
  selectedIn(projectId: string, list: readonly string[]): string[] {
    const keys = this.selection().keys;
    return list.filter((line) => keys.has(fileKey(projectId, line)));
  }

  deselect(projectId: string, lines: readonly string[]): void {
    const current = this.selection();
    const keys = new Set(current.keys);
    for (const line of lines) keys.delete(fileKey(projectId, line));
    this.selection.set({ keys, anchor: current.anchor });
  }
}
