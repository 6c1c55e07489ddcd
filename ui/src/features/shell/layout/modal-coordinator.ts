import { Injectable, signal } from '@angular/core';

/** A workspace as the application-level modals see it; the workspace store owns the full record. */
export interface EditableWorkspace {
  id: string;
  name: string;
}

export interface ProjectPrefill {
  repoUrl: string;
  name: string;
  type: 'remote';
}

/** The repository name a clone URL points at: its last path segment without ".git". */
export function repoNameFromUrl(url: string): string {
  const segment =
    url
      .replace(/[/\\]+$/, '')
      .split(/[/\\:]/)
      .pop() ?? '';
  return segment.replace(/\.git$/i, '');
}

/** Which application-level modal is open, and what it was opened with. */
@Injectable({ providedIn: 'root' })
export class ModalCoordinator {
  readonly showWorkspaceModal = signal(false);
  readonly editingWorkspace = signal<EditableWorkspace | null>(null);
  readonly showMembersModal = signal(false);
  readonly showWorkspaceSettingsModal = signal(false);
  readonly workspaceSettingsId = signal<string | null>(null);
  readonly showProjectModal = signal(false);
  readonly editingProjectId = signal<string | null>(null);
  readonly selectedProjectDetailsId = signal<string | null>(null);
  readonly initialProjectValues = signal<ProjectPrefill | null>(null);
  readonly showImportModal = signal(false);
  readonly showGithubConfirmModal = signal(false);
  readonly githubImportRepos = signal<unknown[]>([]);
  readonly showGithubResultModal = signal(false);
  readonly githubResultTitle = signal('');
  readonly githubResultMessage = signal('');
  readonly githubResultKind = signal<'info' | 'error'>('info');
  readonly showFeedbackModal = signal(false);

  openNewWorkspace(): void {
    this.editingWorkspace.set(null);
    this.showWorkspaceModal.set(true);
  }

  openEditWorkspace(ws: EditableWorkspace): void {
    this.editingWorkspace.set(ws);
    this.showWorkspaceModal.set(true);
  }

  openWorkspaceSettings(id: string): void {
    this.workspaceSettingsId.set(id);
    this.showWorkspaceSettingsModal.set(true);
  }

  openMembersModal(): void {
    this.showMembersModal.set(true);
  }

  openNewProject(): void {
    this.editingProjectId.set(null);
    this.initialProjectValues.set(null);
    this.showProjectModal.set(true);
  }

  openNewProjectWithGit({ repoUrl, name }: { repoUrl: string; name?: string }): void {
    this.editingProjectId.set(null);
    this.initialProjectValues.set({
      repoUrl,
      name: name || repoNameFromUrl(repoUrl),
      type: 'remote',
    });
    this.showProjectModal.set(true);
  }

  closeProjectModal(): void {
    this.showProjectModal.set(false);
    this.editingProjectId.set(null);
    this.initialProjectValues.set(null);
  }

  showGithubResult(title: string, message: string, kind: 'info' | 'error' = 'info'): void {
    this.githubResultTitle.set(title);
    this.githubResultMessage.set(message);
    this.githubResultKind.set(kind);
    this.showGithubResultModal.set(true);
  }
}
