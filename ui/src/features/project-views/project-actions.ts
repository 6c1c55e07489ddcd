import { Injectable, inject, signal } from '@angular/core';
import { apiErrorMessage } from '../../core/http/api-errors';
import { DialogBridge } from '../../core/native/dialog-bridge';
import { errorText } from '../../core/native/invoke-native';
import { NativeService } from '../../core/native/native.service';
import { ToastService } from '../../core/toast/toast.service';
import { LayoutService, ModalCoordinator } from '../shell';
import { DEFAULT_WORKSPACE_ID, WorkspaceStore } from '../workspaces';
import { Project, ProjectStore, workspaceOf, SyncService } from '../projects';
import { localImportMessage, planGithubImport, planLocalImport, RepoEntry } from './project-import';
import { parsePortAnswer } from './project-form';
import { RUNNER_VIEWS } from './runner-views';

export interface MoveCopyRequest {
  projectId: string;
  mode: 'move' | 'copy';
}

/**
 * What the project cards, the search view and the details dialog ask for. Every change goes
 * through the stores; local actions through the native layer and the runner.
 */
@Injectable({ providedIn: 'root' })
export class ProjectActions {
  private readonly store = inject(ProjectStore);
  private readonly workspaces = inject(WorkspaceStore);
  private readonly modals = inject(ModalCoordinator);
  private readonly layout = inject(LayoutService);
  private readonly toasts = inject(ToastService);
  private readonly native = inject(NativeService);
  private readonly dialogs = inject(DialogBridge);
  private readonly sync = inject(SyncService);
  readonly runner = inject(RUNNER_VIEWS, { optional: true });

  readonly moveCopy = signal<MoveCopyRequest | null>(null);
  /** The open card menu: its project and where it is drawn. */
  readonly cardMenu = signal<{ project: Project; top: number; left: number } | null>(null);
  readonly importingLocal = signal(false);
  readonly importingGithub = signal(false);
  /** The sidebar workspace a dragged card is over (the sidebar highlights it). */
  readonly dragHoverWorkspaceId = signal<string | null>(null);

  newProject(): void {
    this.modals.openNewProject();
  }

  run(id: string): Promise<void> {
    this.store.trackProjectAccess(id);
    return this.store.runProject(id).catch((e) => this.failed('Failed to start', e));
  }

  stop(id: string): void {
    this.store.stopProject(id).catch((e) => this.failed('Failed to stop', e));
  }

  clone(id: string): void {
    void this.store.cloneAndActivate(id);
  }

  viewLogs(id: string): void {
    this.store.trackProjectAccess(id);
    this.store.toggleTerminal(id);
  }

  async runTests(id: string): Promise<void> {
    const project = this.store.get(id);
    if (!project) return;
    this.store.trackProjectAccess(id);
    this.store.openTerminalTab(id);
    this.store.terminalPanelState.set('normal');
    const command = this.runner ? await this.runner.resolveTestCommand(project) : null;
    if (!command || !this.runner) {
      this.toasts.showError(
        'No Tests Found',
        `Could not detect a test command for ${project.name}.`,
      );
      return;
    }
    await this.runner.runTests(project);
  }

  edit(id: string): void {
    this.modals.editingProjectId.set(id);
    this.modals.initialProjectValues.set(null);
    this.modals.showProjectModal.set(true);
  }

  /** Delete, offload and remove close the details dialog when they succeed for its project. */
  async delete(id: string): Promise<void> {
    this.closeDetailsIf(id, await this.store.safeDeleteProject(id));
  }

  async offload(id: string): Promise<void> {
    this.closeDetailsIf(id, await this.store.offloadProject(id));
  }

  async removeFromWorkspace(id: string): Promise<void> {
    this.closeDetailsIf(id, await this.store.removeFromWorkspace(id));
  }

  private closeDetailsIf(id: string, done: boolean): void {
    if (done && this.modals.selectedProjectDetailsId() === id) {
      this.modals.selectedProjectDetailsId.set(null);
    }
  }

  /** The outcome is in the project's log; nothing more to say here. */
  async openIde(id: string): Promise<boolean> {
    try {
      await this.store.openIde(id);
      return true;
    } catch {
      return false;
    }
  }

  viewDetails(id: string): void {
    this.store.trackProjectAccess(id);
    this.modals.selectedProjectDetailsId.set(id);
  }

  openMoveCopy(projectId: string, mode: 'move' | 'copy'): void {
    this.moveCopy.set({ projectId, mode });
  }

  async applyMoveCopy(targetWorkspaceId: string): Promise<void> {
    const request = this.moveCopy();
    this.moveCopy.set(null);
    const source = request && this.store.get(request.projectId);
    if (!request || !source) return;
    if (request.mode === 'move') {
      this.store.moveProject(source.id, targetWorkspaceId);
      return;
    }
    await this.store.addProject({
      name: source.name,
      path: source.path,
      type: source.type,
      icon: source.icon,
      ide: source.ide,
      repoUrl: source.repoUrl,
      sshHost: source.sshHost,
      remotePath: source.remotePath,
      productionUrl: source.productionUrl,
      documentationUrl: source.documentationUrl,
      workspaceId: targetWorkspaceId,
    });
  }

  openFolder(project: Project): void {
    this.native
      .openInFolder(project.path)
      .catch(() => this.toasts.showError('Error', 'Failed to open folder'));
  }

  openTerminal(project: Project): void {
    this.native
      .openInTerminal(project.path)
      .catch((e) => console.error('[ProjectViews] open terminal failed:', errorText(e)));
  }

  openLink(url: string): void {
    const full = /^https?:\/\//i.test(url) ? url : `https://${url}`;
    this.native
      .openUrlInBrowser(full)
      .catch((e) => console.error('[ProjectViews] open link failed:', errorText(e)));
  }

  /** The API client view, filtered to the project. */
  openApiClient(project: Project): void {
    this.store.trackProjectAccess(project.id);
    this.layout.setActiveView('api-client');
    window.dispatchEvent(new CustomEvent('apiClientProjectFilter', { detail: { id: project.id } }));
  }

  // ---- Tunnels ----

  hasTunnel(id: string): boolean {
    return this.runner?.activeTunnels().has(id) ?? false;
  }

  exposePort(project: Project): void {
    if (!this.runner) {
      this.toasts.showError('Tunnel', 'Tunnels are not available in this build.');
      return;
    }
    const seen = this.runner.projectPorts()[project.id] || '4200';
    const port = parsePortAnswer(
      window.prompt('Enter the local port you want to expose (e.g. 4200, 5000, 8080):', seen),
    );
    if (!port) return;
    this.store.openTerminalTab(project.id);
    this.store.terminalPanelState.set('normal');
    void this.runner.exposePort(project, port);
  }

  openTunnelUrl(project: Project): void {
    const url = this.runner?.tunnelUrls()[project.id];
    if (url) {
      this.openLink(url);
      return;
    }
    this.store.openTerminalTab(project.id);
    window.alert('Tunnel URL not yet available. Please check the terminal logs.');
  }

  stopTunnel(project: Project): void {
    void this.runner?.stopTunnel(project.id);
  }

  // ---- Imports into the active workspace ----

  async importLocalFolders(): Promise<void> {
    if (this.importingLocal()) return;
    this.importingLocal.set(true);
    try {
      const picked = await this.dialogs.openFile({
        directory: true,
        multiple: true,
        title: 'Select one or more project folders',
      });
      const folders = picked === null ? [] : Array.isArray(picked) ? picked : [picked];
      const workspaceId = this.workspaces.activeWorkspace().id;
      const plan = planLocalImport(folders, this.store.projects(), workspaceId);
      for (const input of plan) await this.store.addProject(input);
      if (plan.length) {
        await this.dialogs.message(localImportMessage(plan.length), {
          title: 'Import Complete',
          kind: 'info',
        });
      }
    } catch (e) {
      console.error('[ProjectViews] import failed:', errorText(e));
      await this.dialogs.message('Failed to import projects. Please try again.', {
        title: 'Import Error',
        kind: 'error',
      });
    } finally {
      this.importingLocal.set(false);
    }
  }

  /** Fetches the repositories and asks before importing them into the active workspace. */
  async importFromGithub(): Promise<void> {
    if (this.importingGithub()) return;
    this.importingGithub.set(true);
    try {
      const repos = await this.sync.getGithubRepos();
      if (!repos.length) {
        this.modals.showGithubResult(
          'No Repositories',
          'No GitHub repositories found on your account.',
        );
        return;
      }
      this.modals.githubImportRepos.set(repos);
      this.modals.showGithubConfirmModal.set(true);
    } catch (e) {
      this.modals.showGithubResult(
        'Error',
        apiErrorMessage(e, 'Failed to fetch GitHub repos. Did you link your account?'),
        'error',
      );
    } finally {
      this.importingGithub.set(false);
    }
  }

  cancelGithubImport(): void {
    this.modals.showGithubConfirmModal.set(false);
    this.modals.githubImportRepos.set([]);
  }

  async confirmGithubImport(): Promise<void> {
    this.modals.showGithubConfirmModal.set(false);
    const repos = this.modals.githubImportRepos() as RepoEntry[];
    const active = this.workspaces.activeWorkspace();
    await this.importRepos(repos, active.id);
  }

  /** Imports into one workspace; a selection (by repository URL) limits what is taken. */
  async importRepos(
    repos: readonly RepoEntry[],
    workspaceId: string,
    selection?: ReadonlySet<string>,
  ): Promise<void> {
    this.importingGithub.set(true);
    try {
      const plan = planGithubImport(
        repos,
        this.store.projects(),
        workspaceId,
        this.store.ignoredRepoUrls(),
        selection,
      );
      if (!plan.length) {
        this.modals.showGithubResult(
          'No New Repositories',
          'All selected repositories have already been imported into this workspace or are ignored.',
        );
        return;
      }
      for (const input of plan) await this.store.addProject(input);
      const name = this.workspaces.get(workspaceId)?.name;
      this.modals.showGithubResult(
        'Success',
        `Imported ${plan.length} repositories into '${name ?? 'the workspace'}'!`,
      );
    } catch (e) {
      console.error('[ProjectViews] GitHub import failed:', errorText(e));
      this.modals.showGithubResult(
        'Error',
        'An error occurred while saving the imported repositories.',
        'error',
      );
    } finally {
      this.importingGithub.set(false);
      this.modals.githubImportRepos.set([]);
    }
  }

  /** Workspaces a project can be moved or copied to: all but its own. */
  destinationsFor(projectId: string) {
    const project = this.store.get(projectId);
    const own = project ? workspaceOf(project) : DEFAULT_WORKSPACE_ID;
    return this.workspaces.workspaces().filter((w) => w.id !== own);
  }

  private failed(title: string, e: unknown): void {
    console.error(`[ProjectViews] ${title}:`, errorText(e));
  }
}
