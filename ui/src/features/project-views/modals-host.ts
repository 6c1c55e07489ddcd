import { ChangeDetectionStrategy, Component, computed, inject } from '@angular/core';
import { ConfirmModal } from '../../shared';
import { ModalCoordinator } from '../shell';
import { WorkspaceStore } from '../workspaces';
import { MoveCopyModal } from './move-copy-modal';
import { ProjectActions } from './project-actions';
import { ProjectDetailsModal } from './project-details-modal';
import { ProjectModal } from './project-modal';

/** The project and workspace dialogs the frame hosts, each shown while it is asked for. */
@Component({
  selector: 'app-project-modals',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [ConfirmModal, MoveCopyModal, ProjectDetailsModal, ProjectModal],
  template: `
    @if (modals.selectedProjectDetailsId()) {
      <app-project-details-modal />
    }
    @if (modals.showProjectModal()) {
      <app-project-modal />
    }
    @if (actions.moveCopy()) {
      <app-move-copy-modal />
    }
    @if (modals.showGithubConfirmModal()) {
      <app-confirm-modal
        title="Import GitHub Projects"
        kind="info"
        confirmText="Import"
        [message]="githubQuestion()"
        (confirm)="actions.confirmGithubImport()"
        (cancelAction)="actions.cancelGithubImport()"
      />
    }
    @if (modals.showGithubResultModal()) {
      <app-confirm-modal
        confirmText="OK"
        [title]="modals.githubResultTitle()"
        [message]="modals.githubResultMessage()"
        [kind]="modals.githubResultKind()"
        [hideCancel]="true"
        (confirm)="modals.showGithubResultModal.set(false)"
        (cancelAction)="modals.showGithubResultModal.set(false)"
      />
    }
  `,
})
export class ProjectModalsHost {
  protected readonly modals = inject(ModalCoordinator);
  protected readonly actions = inject(ProjectActions);
  private readonly workspaces = inject(WorkspaceStore);
  protected readonly githubQuestion = computed(
    () =>
      `Found ${this.modals.githubImportRepos().length} repositories. Import them into the active workspace "${this.workspaces.activeWorkspace().name}"?`,
  );
}
