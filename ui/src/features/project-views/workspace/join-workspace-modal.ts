import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { Icon } from '../../../shared';
import { WorkspaceActions } from './workspace-actions';

/** "Join Workspace": pending invitations, or an invite code. */
@Component({
  selector: 'app-join-workspace-modal',
  changeDetection: ChangeDetectionStrategy.OnPush,
  host: { '(document:keydown.escape)': 'close()' },
  imports: [Icon],
  template: `
    <div class="backdrop" (click)="close()" aria-hidden="true"></div>
    <div
      class="dialog"
      role="dialog"
      aria-modal="true"
      aria-label="Join Workspace"
      data-testid="join-modal"
    >
      <header>
        <h2>Join Workspace</h2>
        <button type="button" class="icon-only" aria-label="Close" (click)="close()">
          <app-icon name="x" [size]="18" />
        </button>
      </header>
      <div class="body">
        @if (actions.invitations().length) {
          <h3>Pending Invitations ({{ actions.invitations().length }})</h3>
          @for (invite of actions.invitations(); track invite.id) {
            <div class="invite">
              <div class="who">
                <strong>{{ invite.workspaceName }}</strong>
                <small>Invited by {{ invite.inviterName }} • {{ invite.role }}</small>
              </div>
              <button type="button" class="primary" (click)="actions.acceptInvitation(invite)">
                Accept & Join
              </button>
              <button type="button" (click)="actions.declineInvitation(invite)">Decline</button>
            </div>
          }
          <p class="or">or enter invite code</p>
        }
        <label>
          <span>Invite Code</span>
          <input
            #field
            autocomplete="off"
            data-testid="invite-code"
            [value]="code()"
            (input)="code.set(field.value)"
            (keydown.enter)="join()"
          />
        </label>
      </div>
      <footer>
        <button type="button" (click)="close()">Cancel</button>
        <button
          type="button"
          class="primary"
          data-testid="join-submit"
          [disabled]="!code().trim() || busy()"
          (click)="join()"
        >
          Join
        </button>
      </footer>
    </div>
  `,
  styleUrl: '../modal.css',
  styles: `
    h3 {
      margin: 0;
      font-size: 0.85rem;
      color: #9aa3b2;
    }
    .invite {
      display: flex;
      flex-wrap: wrap;
      align-items: center;
      gap: 0.5rem;
      padding: 0.6rem;
      border: 1px solid #262c38;
      border-radius: 0.55rem;
    }
    .who {
      display: flex;
      flex-direction: column;
      flex: 1 1 10rem;
      min-width: 0;
    }
    .who small {
      color: #8b93a3;
    }
    .or {
      margin: 0.2rem 0 0;
      text-align: center;
      color: #8b93a3;
      font-size: 0.8rem;
    }
  `,
})
export class JoinWorkspaceModal {
  protected readonly actions = inject(WorkspaceActions);
  protected readonly code = signal('');
  protected readonly busy = signal(false);

  constructor() {
    void this.actions.loadInvitations();
  }

  protected close(): void {
    this.actions.showJoin.set(false);
  }

  protected async join(): Promise<void> {
    if (!this.code().trim() || this.busy()) return;
    this.busy.set(true);
    try {
      await this.actions.joinByCode(this.code());
    } finally {
      this.busy.set(false);
    }
  }
}
