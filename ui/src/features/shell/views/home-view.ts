import { HttpClient } from '@angular/common/http';
import { ChangeDetectionStrategy, Component, OnInit, inject, signal } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { ApiConfigService } from '../../../core/api/api-config.service';
import { AuthService } from '../../../core/auth/auth.service';
import { apiErrorMessage } from '../../../core/http/api-errors';
import { ComingSoon } from '../../../shared';

interface ProfileAnswer {
  name?: string;
  displayName?: string;
  email?: string;
}

/**
 * The start view: the account as the service knows it, and the connection. The dashboard of
 * workspaces arrives with the workspace views.
 */
@Component({
  selector: 'app-home-dashboard',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [ComingSoon],
  template: `
    <section class="card">
      <header>
        <h2>Welcome back</h2>
        <span
          class="status"
          [attr.data-status]="config.connectionStatus()"
          data-testid="connection"
        >
          {{ config.connectionStatus() }}
        </span>
      </header>
      <p class="name" data-testid="profile-name">{{ profileName() ?? '…' }}</p>
      <p class="email" data-testid="session-user">{{ auth.currentUser()?.email }}</p>
      @if (profileError(); as err) {
        <p class="error" data-testid="profile-error">{{ err }}</p>
      }
      <div class="actions">
        <button type="button" data-testid="profile-refresh" (click)="loadProfile()">Refresh</button>
        <button type="button" (click)="logout()">Log Out</button>
      </div>
    </section>
    <app-coming-soon
      title="Home Dashboard"
      icon="house"
      description="Your workspaces, recent projects and what needs attention."
    />
  `,
  styles: `
    :host {
      display: block;
      padding: 1.5rem;
      overflow: auto;
      height: 100%;
    }
    .card {
      max-width: 40rem;
      padding: 1.25rem;
      border: 1px solid #262c38;
      border-radius: 0.75rem;
      background: #131720;
    }
    header {
      display: flex;
      align-items: center;
      justify-content: space-between;
    }
    h2 {
      margin: 0;
      font-size: 1.1rem;
    }
    .name {
      margin: 0.75rem 0 0.15rem;
      font-weight: 600;
    }
    .email {
      margin: 0;
      color: #9aa3b2;
      font-size: 0.875rem;
    }
    .status {
      font-size: 0.75rem;
      padding: 0.1rem 0.5rem;
      border-radius: 999px;
      background: #1f3a2a;
      color: #4ade80;
    }
    .status[data-status='degraded'] {
      background: #3a331f;
      color: #facc15;
    }
    .status[data-status='offline'] {
      background: #3a1f1f;
      color: #f87171;
    }
    .actions {
      display: flex;
      gap: 0.5rem;
      margin-top: 1rem;
    }
    button {
      font: inherit;
      font-size: 0.875rem;
      padding: 0.35rem 0.8rem;
      border-radius: 0.4rem;
      border: 1px solid #2f3645;
      background: #1a1d24;
      color: inherit;
      cursor: pointer;
    }
    .error {
      color: #f87171;
    }
    app-coming-soon {
      height: auto;
      margin-top: 2rem;
    }
  `,
})
export class HomeView implements OnInit {
  protected readonly auth = inject(AuthService);
  protected readonly config = inject(ApiConfigService);
  private readonly http = inject(HttpClient);

  readonly profileName = signal<string | null>(null);
  readonly profileError = signal<string | null>(null);

  ngOnInit(): void {
    void this.loadProfile();
  }

  /** Keeps the last data when the service cannot be reached. */
  async loadProfile(): Promise<void> {
    try {
      const profile = await firstValueFrom(
        this.http.get<ProfileAnswer>(`${this.config.activeApiUrl()}/api/user/profile`),
      );
      this.profileName.set(profile.displayName || profile.name || profile.email || '');
      this.profileError.set(null);
    } catch (e) {
      this.profileError.set(apiErrorMessage(e, 'Network or server error. Please try again.'));
    }
  }

  logout(): void {
    void this.auth.logout();
  }
}
