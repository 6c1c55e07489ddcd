import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { apiErrorMessage } from '../../../core/http/api-errors';
import { ToastService } from '../../../core/toast/toast.service';
import { Icon, WORKSPACE_COLORS, WORKSPACE_ICONS } from '../../../shared';
import { SyncService } from '../../projects';
import { LayoutService, ModalCoordinator } from '../../shell';
import { GithubRepo, WorkspaceStore } from '../../workspaces';
import { ProjectActions } from '../project-actions';

export const DESCRIPTION_MAX = 35;

/** "New Workspace" / "Edit Workspace". */
@Component({
  selector: 'app-workspace-modal',
  changeDetection: ChangeDetectionStrategy.OnPush,
  host: { '(document:keydown.escape)': 'close()' },
  imports: [FormsModule, Icon],
  templateUrl: './workspace-modal.html',
  styleUrls: ['../modal.css', './workspace-modal.css'],
})
export class WorkspaceModal {
  private readonly workspaces = inject(WorkspaceStore);
  private readonly modals = inject(ModalCoordinator);
  private readonly layout = inject(LayoutService);
  private readonly sync = inject(SyncService);
  private readonly toasts = inject(ToastService);
  private readonly projectActions = inject(ProjectActions);

  protected readonly colors = WORKSPACE_COLORS;
  protected readonly icons = WORKSPACE_ICONS;
  protected readonly maxDescription = DESCRIPTION_MAX;
  protected readonly editingId = this.modals.editingWorkspace()?.id ?? null;
  private readonly record = this.editingId ? this.workspaces.get(this.editingId) : undefined;

  protected readonly name = signal(this.record?.name ?? '');
  protected readonly description = signal(this.record?.description ?? '');
  protected readonly icon = signal(this.record?.icon ?? 'layers');
  protected readonly color = signal(this.record?.color ?? 'purple');
  protected readonly notes = signal(this.record?.notes ?? '');
  protected readonly touched = signal(false);
  protected readonly nameError = computed(() => this.touched() && !this.name().trim());

  protected readonly importGithub = signal(false);
  protected readonly repos = signal<GithubRepo[]>([]);
  protected readonly loadingRepos = signal(false);
  protected readonly selected = signal<ReadonlySet<string>>(new Set());
  private fetchedRepos = false;

  protected close(): void {
    this.modals.showWorkspaceModal.set(false);
    this.modals.editingWorkspace.set(null);
  }

  protected async toggleGithub(on: boolean): Promise<void> {
    this.importGithub.set(on);
    if (!on) return;
    if (!this.name().trim()) this.name.set('GitHub');
    this.icon.set('git-branch');
    this.color.set('blue');
    if (this.fetchedRepos) return;
    this.loadingRepos.set(true);
    try {
      const repos = await this.sync.getGithubRepos();
      this.fetchedRepos = true;
      this.repos.set(repos);
      this.selected.set(new Set(repos.map((r) => r.repoUrl).filter(Boolean)));
    } catch (e) {
      this.toasts.showError(
        'GitHub Import',
        apiErrorMessage(e, 'Failed to fetch repositories. Did you link your account?'),
      );
      this.importGithub.set(false);
    } finally {
      this.loadingRepos.set(false);
    }
  }

  protected toggleRepo(url: string): void {
    this.selected.update((s) => {
      const next = new Set(s);
      if (next.has(url)) next.delete(url);
      else next.add(url);
      return next;
    });
  }

  protected async submit(): Promise<void> {
    const name = this.name().trim();
    if (!name) {
      this.touched.set(true);
      return;
    }
    const description = this.description().trim().slice(0, DESCRIPTION_MAX);
    const notes = this.notes().trim();
    let workspaceId: string;
    if (this.editingId) {
      this.workspaces.update(this.editingId, {
        name,
        icon: this.icon(),
        color: this.color(),
        description,
        notes,
      });
      workspaceId = this.editingId;
    } else {
      workspaceId = this.workspaces.add(name, this.icon(), this.color(), description, notes).id;
      this.layout.setActiveView('workspaces');
    }
    const selection = this.importGithub() ? this.selected() : null;
    this.close();
    if (!selection?.size) return;
    try {
      const repos = await this.sync.getGithubRepos();
      await this.projectActions.importRepos(
        repos.map((r) => ({ ...r })),
        workspaceId,
        selection,
      );
    } catch {
      this.modals.showGithubResult('Error', 'Failed to fetch repositories for import.', 'error');
    }
  }
}
