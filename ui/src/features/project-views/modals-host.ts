import { ChangeDetectionStrategy, Component, computed, inject } from '@angular/core';
import { ConfirmModal } from '../../shared';
import { ModalCoordinator } from '../shell';
import { WorkspaceStore } from '../workspaces';
import { MoveCopyModal } from './move-copy-modal';
import { ProjectActions } from './project-actions';
import { ProjectCardMenu } from './project-card-menu';
import { ProjectDetailsModal } from './project-details-modal';
import { ProjectModal } from './project-modal';
import { JoinWorkspaceModal } from './workspace/join-workspace-modal';
import { MembersModal } from './workspace/members-modal';
import { WorkspaceActions } from './workspace/workspace-actions';
import { WorkspaceModal } from './workspace/workspace-modal';
import { WorkspaceSettingsModal } from './workspace/workspace-settings-modal';

/** The project and workspace dialogs the frame hosts, each shown while it is asked for. */
@Component({
  selector: 'app-project-modals',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [
    ConfirmModal,
    JoinWorkspaceModal,
    MembersModal,
    MoveCopyModal,
    ProjectCardMenu,
    ProjectDetailsModal,
    ProjectModal,
    WorkspaceModal,
    WorkspaceSettingsModal,
  ],
  template: `
    @if (actions.cardMenu()) {
      @defer (on immediate) {
        <app-project-card-menu />
      }
    }
    @if (modals.selectedProjectDetailsId()) {
      @defer (on immediate) {
        <app-project-details-modal />
      }
    }
    @if (modals.showProjectModal()) {
      @defer (on immediate) {
        <app-project-modal />
      }
    }
    @if (actions.moveCopy()) {
      @defer (on immediate) {
        <app-move-copy-modal />
      }
    }
    @if (modals.showWorkspaceModal()) {
      @defer (on immediate) {
        <app-workspace-modal />
      }
    }
    @if (modals.showWorkspaceSettingsModal()) {
      @defer (on immediate) {
        <app-workspace-settings-modal />
      }
    }
    @if (modals.showMembersModal()) {
      @defer (on immediate) {
        <app-members-modal />
      }
    }
    @if (wsActions.showJoin()) {
      @defer (on immediate) {
        <app-join-workspace-modal />
      }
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
  protected readonly wsActions = inject(WorkspaceActions);
  protected readonly githubQuestion = computed(
    () =>
      `Found ${this.modals.githubImportRepos().length} repositories. Import them into the active workspace "${this.workspaces.activeWorkspace().name}"?`,
  );
}
