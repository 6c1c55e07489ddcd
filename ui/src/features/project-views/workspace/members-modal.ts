import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { apiErrorMessage } from '../../../core/http/api-errors';
import { ToastService } from '../../../core/toast/toast.service';
import { Icon } from '../../../shared';
import { SyncService } from '../../projects';
import { ModalCoordinator } from '../../shell';
import { WorkspaceMember, WorkspaceStore } from '../../workspaces';

/** Members of the active workspace: roles, removal, invite codes and direct invitations. */
@Component({
  selector: 'app-members-modal',
  changeDetection: ChangeDetectionStrategy.OnPush,
  host: { '(document:keydown.escape)': 'close()' },
  imports: [Icon],
  template: `
    <div class="backdrop" (click)="close()" aria-hidden="true"></div>
    <div
      class="dialog"
      role="dialog"
      aria-modal="true"
      aria-label="Workspace Members"
      data-testid="members-modal"
    >
      <header>
        <h2>Members of {{ workspace().name }}</h2>
        <button type="button" class="icon-only" aria-label="Close" (click)="close()">
          <app-icon name="x" [size]="18" />
        </button>
      </header>
      <div class="body">
        @if (canManage()) {
          <div class="code">
            <button type="button" data-testid="generate-code" (click)="generateCode()">
              Generate Invite Code
            </button>
            @if (code(); as c) {
              <code data-testid="invite-code-value">{{ c }}</code>
            }
          </div>
          <div class="row">
            <input
              #alias
              placeholder="Invite by alias"
              autocomplete="off"
              (keydown.enter)="invite(alias.value); alias.value = ''"
            />
            <button type="button" (click)="invite(alias.value); alias.value = ''">Invite</button>
          </div>
        }
        @if (loading()) {
          <p class="muted">Loading members...</p>
        }
        @for (m of members(); track m.userId) {
          <div class="member" data-testid="member">
            <span class="m-name">{{ m.username }}</span>
            @if (canManage() && m.role !== 'Owner') {
              <select [value]="m.role" (change)="setRole(m, $any($event.target).value)">
                <option value="Admin">Admin</option>
                <option value="Member">Member</option>
              </select>
              <button type="button" class="danger" (click)="remove(m)">Remove</button>
            } @else {
              <span class="role">{{ m.role }}</span>
            }
          </div>
        }
      </div>
      <footer>
        <button type="button" class="primary" (click)="close()">Done</button>
      </footer>
    </div>
  `,
  styleUrl: '../modal.css',
  styles: `
    .code {
      display: flex;
      flex-wrap: wrap;
      align-items: center;
      gap: 0.6rem;
    }
    code {
      padding: 0.35rem 0.6rem;
      border-radius: 0.4rem;
      background: #0f1219;
      letter-spacing: 0.08em;
    }
    .row input {
      flex: 1 1 10rem;
    }
    .member {
      display: flex;
      align-items: center;
      gap: 0.5rem;
      padding: 0.4rem 0;
      border-bottom: 1px solid #1f2430;
    }
    .m-name {
      flex: 1;
      min-width: 0;
      overflow: hidden;
      text-overflow: ellipsis;
    }
    .role {
      color: #8b93a3;
      font-size: 0.85rem;
    }
  `,
})
export class MembersModal {
  private readonly modals = inject(ModalCoordinator);
  private readonly workspaces = inject(WorkspaceStore);
  private readonly sync = inject(SyncService);
  private readonly toasts = inject(ToastService);

  protected readonly workspace = this.workspaces.activeWorkspace;
  protected readonly canManage = computed(() => {
    const role = this.workspace().role;
    return !role || role === 'Owner' || role === 'Admin';
  });
  protected readonly members = signal<WorkspaceMember[]>([]);
  protected readonly loading = signal(true);
  protected readonly code = signal<string | null>(null);

  constructor() {
    void this.load();
  }

  private async load(): Promise<void> {
    this.loading.set(true);
    try {
      this.members.set(await this.sync.getWorkspaceMembers(this.workspace().id));
    } catch (e) {
      this.toasts.showError('Error', apiErrorMessage(e, 'Failed to load members.'));
    } finally {
      this.loading.set(false);
    }
  }

  protected close(): void {
    this.modals.showMembersModal.set(false);
  }

  protected async generateCode(): Promise<void> {
    try {
      this.code.set(await this.sync.generateInviteCode(this.workspace().id));
    } catch (e) {
      this.toasts.showError('Error', apiErrorMessage(e, 'Failed to generate invite code.'));
    }
  }

  protected async invite(alias: string): Promise<void> {
    if (!alias.trim()) return;
    try {
      await this.sync.inviteByAlias(this.workspace().id, alias);
      this.toasts.showSuccess('Invitation Sent', `Invited ${alias.trim()}.`);
    } catch (e) {
      this.toasts.showError('Error', apiErrorMessage(e, 'Failed to send invitation.'));
    }
  }

  protected async setRole(member: WorkspaceMember, role: string): Promise<void> {
    try {
      await this.sync.updateMemberRole(this.workspace().id, member.userId, role);
      await this.load();
    } catch (e) {
      this.toasts.showError('Error', apiErrorMessage(e, 'Failed to change role.'));
    }
  }

  protected async remove(member: WorkspaceMember): Promise<void> {
    try {
      await this.sync.removeMember(this.workspace().id, member.userId);
      this.members.update((l) => l.filter((m) => m.userId !== member.userId));
    } catch (e) {
      this.toasts.showError('Error', apiErrorMessage(e, 'Failed to remove member.'));
    }
  }
}
