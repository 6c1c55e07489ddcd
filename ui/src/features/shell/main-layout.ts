import { HttpClient } from '@angular/common/http';
import {
  ChangeDetectionStrategy,
  Component,
  afterNextRender,
  OnInit,
  inject,
  signal,
} from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { ApiConfigService } from '../../core/api/api-config.service';
import { AuthService } from '../../core/auth/auth.service';
import { apiErrorMessage } from '../../core/http/api-errors';
import { nodaraShell } from '../../core/native/nodara-shell';
import { markFirstView } from '../../shared/first-view-mark';

interface ProfileAnswer {
  name?: string;
  displayName?: string;
  email?: string;
}

/** The signed-in frame; the feature views hang off it. */
@Component({
  selector: 'app-main-layout',
  changeDetection: ChangeDetectionStrategy.OnPush,
  template: `
    <header class="bar">
      <span class="wordmark">Nodara</span>
      <span class="status" [attr.data-status]="config.connectionStatus()" data-testid="connection">
        {{ config.connectionStatus() }}
      </span>
      <span class="user" data-testid="session-user">{{ auth.currentUser()?.email }}</span>
      <button type="button" (click)="logout()">Log Out</button>
    </header>
    <main class="content">
      <section>
        <h2>Account</h2>
        <p data-testid="profile-name">{{ profileName() ?? '…' }}</p>
        @if (profileError(); as err) {
          <p class="error" data-testid="profile-error">{{ err }}</p>
        }
        <button type="button" data-testid="profile-refresh" (click)="loadProfile()">Refresh</button>
      </section>
      @if (projects(); as list) {
        <section>
          <h2>Workspace</h2>
          <p data-testid="scan-result">{{ list.length }} project folders</p>
        </section>
      }
      @if (scanError(); as err) {
        <p class="error" data-testid="scan-error">{{ err }}</p>
      }
    </main>
  `,
  styles: `
    .bar {
      display: flex;
      align-items: center;
      gap: 1rem;
      padding: 0.75rem 1.25rem;
      border-bottom: 1px solid #262c38;
    }
    .wordmark {
      font-weight: 600;
      font-size: 1.1rem;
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
    .user {
      margin-left: auto;
      color: #9ca3af;
      font-size: 0.875rem;
    }
    button {
      font: inherit;
      padding: 0.35rem 0.8rem;
      border-radius: 0.4rem;
      border: 1px solid #2f3645;
      background: #1a1d24;
      color: inherit;
      cursor: pointer;
    }
    .content {
      padding: 1.5rem;
      display: grid;
      gap: 1.5rem;
    }
    h2 {
      font-size: 1rem;
      margin: 0 0 0.5rem;
    }
    .error {
      color: #f87171;
    }
  `,
})
export class MainLayout implements OnInit {
  constructor() {
    afterNextRender(() => markFirstView());
  }

  protected readonly auth = inject(AuthService);
  protected readonly config = inject(ApiConfigService);
  private readonly http = inject(HttpClient);

  readonly profileName = signal<string | null>(null);
  readonly profileError = signal<string | null>(null);
  readonly projects = signal<string[] | null>(null);
  readonly scanError = signal<string | null>(null);

  ngOnInit(): void {
    void this.loadProfile();
    void this.scanWorkspace();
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

  private async scanWorkspace(): Promise<void> {
    const shell = nodaraShell();
    if (!shell) return;
    try {
      this.projects.set((await shell.invoke('scan_workspace', { path: '.' })) as string[]);
    } catch (e) {
      this.scanError.set(String(e));
    }
  }

  logout(): void {
    void this.auth.logout();
  }
}
