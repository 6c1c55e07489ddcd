import { NgTemplateOutlet } from '@angular/common';
import {
  ChangeDetectionStrategy,
  Component,
  DestroyRef,
  computed,
  inject,
  signal,
} from '@angular/core';
import { ConfirmModal, Icon } from '../../shared';
import { AiSettingsModalComponent } from '../ai';
import { Project } from '../projects';
import { WorkspaceStore } from '../workspaces';
import { displayName, getFileName, getStagedStatus, getUnstagedStatus } from './change-line';
import { COMMIT_ACTIONS, CommitAction, actionLabel } from './git-settings';
import { GitService } from './git.service';
import { RepoActions } from './repo-actions';
import { RepoStatus } from './repo-status';

/** How long after the panel appears the status scan of every repository starts. */
export const FIRST_SCAN_DELAY_MS = 1000;

/**
 * The source-control column: one collapsible card per cloned project with its branch, staged
 * and unstaged changes, commit box and remote buttons. The cards' state lives as long as the
 * panel: coming back to the view reads everything again.
 */
@Component({
  selector: 'app-git-panel',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [Icon, ConfirmModal, AiSettingsModalComponent, NgTemplateOutlet],
  providers: [RepoStatus, RepoActions],
  templateUrl: './git-panel.html',
  styleUrl: './git-panel.css',
  host: { '(document:click)': 'closeMenus($event)', '(click)': 'onPanelClick($event)' },
})
export class GitPanelComponent {
  protected readonly status = inject(RepoStatus);
  protected readonly actions = inject(RepoActions);
  protected readonly git = inject(GitService);
  protected readonly workspaces = inject(WorkspaceStore).workspaces;

  protected readonly filterMenuOpen = signal(false);
  protected readonly openCommitMenu = signal<string | null>(null);
  protected readonly commitActions = COMMIT_ACTIONS;
  protected readonly primaryLabel = computed(() => actionLabel(this.actions.defaultAction()));
  protected readonly filterActive = computed(
    () => this.status.showOnlyDirty() || this.status.selectedWorkspaceFilter() !== null,
  );

  protected readonly displayName = displayName;
  protected readonly stagedStatus = getStagedStatus;
  protected readonly unstagedStatus = getUnstagedStatus;

  private diffRequest = 0;

  constructor() {
    const timer = setTimeout(() => void this.status.syncAllProjectsStatus(), FIRST_SCAN_DELAY_MS);
    inject(DestroyRef).onDestroy(() => clearTimeout(timer));
  }

  /** A click anywhere but in a menu (or on its button) closes the open menus. */
  protected closeMenus(event: Event): void {
    if ((event.target as Element | null)?.closest?.('.menu-anchor')) return;
    this.filterMenuOpen.set(false);
    this.openCommitMenu.set(null);
  }

  protected toggleFilterMenu(): void {
    this.openCommitMenu.set(null);
    this.filterMenuOpen.update((open) => !open);
  }

  protected toggleCommitMenu(projectId: string): void {
    this.filterMenuOpen.set(false);
    this.openCommitMenu.update((open) => (open === projectId ? null : projectId));
  }

  protected chooseAction(project: Project, action: CommitAction): void {
    this.openCommitMenu.set(null);
    void this.actions.chooseDefaultAction(project, action);
  }

  /** A click on the panel's empty area (not on a card or the header) clears the selection. */
  protected onPanelClick(event: Event): void {
    const target = event.target as Element | null;
    if (target?.classList?.contains('repos') || target?.classList?.contains('empty')) {
      this.status.clearSelection();
    }
  }

  /** A click, or Space on a focused row (both carry the modifier keys). */
  protected onRowClick(event: Event, project: Project, line: string, staged: boolean): void {
    event.stopPropagation();
    this.status.onFileClick(event as MouseEvent | KeyboardEvent, project.id, line, staged);
  }

  protected isHighlighted(project: Project, line: string): boolean {
    return (
      this.status.isSelected(project.id, line) || getFileName(line) === this.git.selectedDiffFile()
    );
  }

  /** Shows a row's diff (staged and unstaged rows alike); the last double click wins. */
  async viewDiff(project: Project, line: string): Promise<void> {
    const file = getFileName(line);
    const request = ++this.diffRequest;
    this.git.selectedDiffFile.set(file);
    try {
      const diff = await this.git.getDiff(project.path, file);
      if (request === this.diffRequest) this.git.currentDiffContent.set(diff);
    } catch (e) {
      if (request === this.diffRequest) this.status.report(e);
    }
  }

  protected commitDisabled(project: Project): boolean {
    const id = project.id;
    if (this.actions.isSyncing(id) || this.actions.isGenerating(id)) return true;
    return (
      !this.actions.messageOf(id).trim() && this.actions.defaultAction() !== 'ai_commit_and_sync'
    );
  }

  protected onMessageInput(project: Project, event: Event): void {
    this.actions.setMessage(project.id, (event.target as HTMLTextAreaElement).value);
  }
}
