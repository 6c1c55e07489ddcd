import { Injectable, inject, signal } from '@angular/core';
import { apiErrorMessage } from '../../../core/http/api-errors';
import { DialogBridge } from '../../../core/native/dialog-bridge';
import { errorText } from '../../../core/native/invoke-native';
import { ToastService } from '../../../core/toast/toast.service';
import { LayoutService, ModalCoordinator } from '../../shell';
import { CloudApi, Workspace, WorkspaceStore } from '../../workspaces';
import { ProjectStore, workspaceOf, SyncService } from '../../projects';
import { workspaceRemovalText } from './workspace-rules';

/** A pending invitation of the signed-in user to someone else's workspace. */
export interface WorkspaceInvitation {
  id: string;
  workspaceId: string;
  workspaceName: string;
  inviterName: string;
  role: string;
}

/** Workspace-level actions of the views: dialogs, deletion, joining and invitations. */
@Injectable({ providedIn: 'root' })
export class WorkspaceActions {
  private readonly workspaces = inject(WorkspaceStore);
  private readonly projects = inject(ProjectStore);
  private readonly modals = inject(ModalCoordinator);
  private readonly layout = inject(LayoutService);
  private readonly dialogs = inject(DialogBridge);
  private readonly toasts = inject(ToastService);
  private readonly sync = inject(SyncService);
  private readonly api = inject(CloudApi);

  readonly invitations = signal<WorkspaceInvitation[]>([]);
  readonly showJoin = signal(false);

  select(id: string): void {
    this.workspaces.setActive(id);
    this.layout.setActiveView('workspaces');
  }

  edit(id: string): void {
    const ws = this.workspaces.get(id);
    if (ws) this.modals.openEditWorkspace({ id: ws.id, name: ws.name });
  }

  duplicate(id: string): void {
    this.workspaces.duplicate(id);
    this.layout.setActiveView('workspaces');
  }

  newProjectIn(id: string): void {
    this.workspaces.setActive(id);
    this.modals.openNewProject();
  }

  /** Leaves a workspace owned by someone else; deletes one's own with its project records. */
  async deleteWorkspace(ws: Pick<Workspace, 'id' | 'name'>): Promise<void> {
    const record = this.workspaces.get(ws.id);
    if (!record) return;
    const inIt = this.projects.projects().filter((p) => workspaceOf(p) === ws.id);
    const text = workspaceRemovalText({ ...record, name: ws.name || record.name }, inIt.length);
    // The bridge falls back to the browser's confirm when the native dialog fails.
    const yes = await this.dialogs
      .confirm(text.message, { title: text.title, kind: 'warning' })
      .catch(() => window.confirm(text.message));
    if (!yes) return;
    if (!text.leave) for (const p of inIt) this.projects.removeProject(p.id);
    this.workspaces.remove(ws.id);
  }

  // ---- Joining ----

  async joinByCode(code: string): Promise<boolean> {
    try {
      const joined = await this.sync.joinWorkspace(code.trim().toUpperCase());
      await this.sync.fetchAndSync();
      this.select(joined.id);
      this.showJoin.set(false);
      await this.dialogs.message(`Successfully joined workspace '${joined.name}'!`, {
        title: 'Welcome!',
        kind: 'info',
      });
      return true;
    } catch (e) {
      await this.dialogs.message(
        apiErrorMessage(e, 'Failed to join workspace. Check the invite code and try again.'),
        { title: 'Error', kind: 'error' },
      );
      return false;
    }
  }

  async loadInvitations(): Promise<void> {
    try {
      const list = await this.api.get<WorkspaceInvitation[]>('/api/workspaceinvitation/pending');
      this.invitations.set(Array.isArray(list) ? list : []);
    } catch (e) {
      console.warn('[WorkspaceViews] invitations could not be loaded:', errorText(e));
    }
  }

  async acceptInvitation(invite: WorkspaceInvitation): Promise<void> {
    try {
      await this.api.post(`/api/workspaceinvitation/${encodeURIComponent(invite.id)}/accept`, {});
      this.invitations.update((l) => l.filter((i) => i.id !== invite.id));
      this.toasts.showSuccess('Workspace Joined', `You joined "${invite.workspaceName}".`);
      await this.sync.fetchAndSync();
      this.select(invite.workspaceId);
      this.showJoin.set(false);
    } catch {
      this.toasts.showError('Error', 'Failed to accept invitation.');
    }
  }

  async declineInvitation(invite: WorkspaceInvitation): Promise<void> {
    try {
      await this.api.post(`/api/workspaceinvitation/${encodeURIComponent(invite.id)}/decline`, {});
      this.invitations.update((l) => l.filter((i) => i.id !== invite.id));
      this.toasts.showInfo(
        'Invitation Declined',
        `Declined invitation to "${invite.workspaceName}".`,
      );
    } catch {
      this.toasts.showError('Error', 'Failed to decline invitation.');
    }
  }
}
