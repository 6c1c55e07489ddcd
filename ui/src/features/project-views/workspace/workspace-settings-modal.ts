import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { apiErrorMessage } from '../../../core/http/api-errors';
import { DialogBridge } from '../../../core/native/dialog-bridge';
import { ToastService } from '../../../core/toast/toast.service';
import { Icon } from '../../../shared';
import { SyncService } from '../../projects';
import { ModalCoordinator } from '../../shell';
import { WorkspaceStore } from '../../workspaces';
import { collaboratorsText } from './workspace-rules';

/** Sharing of a workspace (and, later, its Discord integration). */
@Component({
  selector: 'app-workspace-settings-modal',
  changeDetection: ChangeDetectionStrategy.OnPush,
  host: { '(document:keydown.escape)': 'close()' },
  imports: [Icon],
  template: `
    <div class="backdrop" (click)="close()" aria-hidden="true"></div>
    @if (workspace(); as ws) {
      <div
        class="dialog"
        role="dialog"
        aria-modal="true"
        aria-label="Workspace Settings"
        data-testid="workspace-settings"
      >
        <header>
          <h2>Workspace Settings</h2>
          <button type="button" class="icon-only" aria-label="Close" (click)="close()">
            <app-icon name="x" [size]="18" />
          </button>
        </header>
        <div class="body">
          <label class="switch">
            <input
              type="checkbox"
              data-testid="share-switch"
              [checked]="!!ws.isShared"
              [disabled]="busy()"
              (change)="setShared($any($event.target).checked)"
            />
            <span>
              <strong>Share this workspace</strong>
              <small>Members you invite see its projects.</small>
            </span>
          </label>
          <p class="muted">Discord integration is not available yet.</p>
        </div>
        <footer>
          <button type="button" (click)="manageMembers()">
            <app-icon name="users" [size]="15" /> Manage Members
          </button>
          <button type="button" class="primary" (click)="close()">Done</button>
        </footer>
      </div>
    }
  `,
  styleUrl: '../modal.css',
  styles: `
    .switch {
      flex-direction: row;
      align-items: flex-start;
      gap: 0.6rem;
      color: #e5e7eb;
    }
    .switch span {
      display: flex;
      flex-direction: column;
    }
    .switch small {
      color: #8b93a3;
    }
  `,
})
export class WorkspaceSettingsModal {
  private readonly modals = inject(ModalCoordinator);
  private readonly workspaces = inject(WorkspaceStore);
  private readonly sync = inject(SyncService);
  private readonly dialogs = inject(DialogBridge);
  private readonly toasts = inject(ToastService);

  protected readonly workspace = computed(() => {
    const id = this.modals.workspaceSettingsId();
    return id ? this.workspaces.get(id) : undefined;
  });
  protected readonly busy = signal(false);

  protected close(): void {
    this.modals.showWorkspaceSettingsModal.set(false);
  }

  protected manageMembers(): void {
    const ws = this.workspace();
    this.close();
    if (ws) this.workspaces.setActive(ws.id);
    this.modals.openMembersModal();
  }

  protected async setShared(on: boolean): Promise<void> {
    const ws = this.workspace();
    if (!ws) return;
    if (!on) {
      const yes = await this.dialogs.confirm(
        `Stop sharing "${ws.name}"? ${collaboratorsText(ws.memberCount)} will lose access.`,
        { title: 'Stop Sharing', kind: 'warning' },
      );
      if (!yes) {
        this.workspaces.updateWorkspaceState(ws.id, { isShared: true });
        return;
      }
    }
    this.busy.set(true);
    try {
      await this.sync.updateWorkspaceShareStatus(ws.id, on);
      this.workspaces.updateWorkspaceState(ws.id, { isShared: on });
    } catch (e) {
      this.toasts.showError('Error', apiErrorMessage(e, 'Failed to update sharing status.'));
      this.workspaces.updateWorkspaceState(ws.id, { isShared: !on });
    } finally {
      this.busy.set(false);
    }
  }
}
