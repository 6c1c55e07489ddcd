import { DatePipe } from '@angular/common';
import {
  ChangeDetectionStrategy,
  Component,
  DestroyRef,
  effect,
  inject,
  input,
  signal,
  untracked,
} from '@angular/core';
import { FormsModule } from '@angular/forms';
import { errorText } from '../../core/native/invoke-native';
import { Icon } from '../../shared';
import { ProjectSecret, ProjectSecretService, shareErrorText } from './project-secret.service';

/** The " Secrets " tab of a project's details: share a key with the team, list what is shared with me. */
@Component({
  selector: 'app-project-secrets-tab',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [FormsModule, Icon, DatePipe],
  template: `
    <div class="intro">
      <p>Securely share environment variables and keys with the team.</p>
      <button
        type="button"
        class="icon-only"
        title="Reload"
        aria-label="Reload secrets"
        (click)="load()"
      >
        <app-icon name="refresh-cw" [size]="15" [class.spin]="loading()" />
      </button>
    </div>
    <form class="card" (ngSubmit)="save()" data-testid="project-secret-form">
      <h4>Add / Update Secret</h4>
      <div class="fields">
        <input
          name="key"
          placeholder="Key (e.g. DATABASE_URL)"
          autocomplete="off"
          [ngModel]="key()"
          (ngModelChange)="key.set($event)"
        />
        <input
          name="value"
          type="password"
          placeholder="Value"
          autocomplete="off"
          [ngModel]="value()"
          (ngModelChange)="value.set($event)"
        />
        <button
          type="submit"
          class="primary"
          [disabled]="saving() || !key().trim() || !value().trim()"
        >
          @if (saving()) {
            <app-icon name="refresh-cw" [size]="14" class="spin" />
          }
          Save
        </button>
      </div>
      <label class="check">
        <input
          type="checkbox"
          name="team"
          [ngModel]="shareWithTeam()"
          (ngModelChange)="shareWithTeam.set($event)"
        />
        Share with team
      </label>
      @if (success()) {
        <p class="ok" data-testid="secret-saved">Secret saved successfully!</p>
      }
      @if (error(); as e) {
        <p class="error" data-testid="secret-error">{{ e }}</p>
      }
    </form>
    <h4>My Available Secrets ({{ secrets().length }})</h4>
    @if (secrets().length === 0) {
      <p class="empty">No secrets shared with you for this project.</p>
    } @else {
      <ul data-testid="project-secret-list">
        @for (s of secrets(); track s.keyName) {
          <li>
            <app-icon name="key-round" [size]="14" />
            <code>{{ s.keyName }}</code>
            <span class="when">Updated: {{ s.createdAt | date: 'short' }}</span>
          </li>
        }
      </ul>
    }
  `,
  styles: `
    :host {
      display: grid;
      gap: 0.75rem;
      font-size: 0.85rem;
    }
    .intro {
      display: flex;
      align-items: center;
      justify-content: space-between;
      gap: 0.5rem;
    }
    .intro p {
      margin: 0;
      color: #8a93a3;
    }
    .card {
      border: 1px solid #232a37;
      border-radius: 0.6rem;
      background: #11151d;
      padding: 0.8rem;
      display: grid;
      gap: 0.5rem;
    }
    h4 {
      margin: 0;
      font-size: 0.85rem;
    }
    .fields {
      display: flex;
      flex-wrap: wrap;
      gap: 0.5rem;
    }
    .fields input {
      flex: 1 1 10rem;
      min-width: 0;
      font: inherit;
      padding: 0.45rem 0.6rem;
      border-radius: 0.45rem;
      border: 1px solid #2a3140;
      background: #0b0e14;
      color: #e5e7eb;
    }
    button {
      font: inherit;
      padding: 0.45rem 0.8rem;
      border-radius: 0.45rem;
      border: 1px solid #2f3645;
      background: #1a1f2a;
      color: #e5e7eb;
      cursor: pointer;
      display: inline-flex;
      align-items: center;
      gap: 0.35rem;
    }
    button:disabled {
      opacity: 0.5;
      cursor: default;
    }
    button.primary {
      background: #7c3aed;
      border-color: transparent;
      color: #fff;
    }
    button.icon-only {
      padding: 0.35rem;
      background: transparent;
      border-color: transparent;
      color: #aab2c0;
    }
    .check {
      display: flex;
      align-items: center;
      gap: 0.4rem;
      color: #aab2c0;
    }
    .ok {
      margin: 0;
      color: #34d399;
    }
    .error {
      margin: 0;
      color: #f87171;
    }
    .empty {
      margin: 0;
      color: #8a93a3;
    }
    ul {
      list-style: none;
      margin: 0;
      padding: 0;
      display: grid;
      gap: 0.35rem;
    }
    li {
      display: flex;
      align-items: center;
      gap: 0.5rem;
      padding: 0.45rem 0.6rem;
      border: 1px solid #1f2531;
      border-radius: 0.45rem;
      min-width: 0;
    }
    li code {
      font-family: var(--font-mono);
      overflow: hidden;
      text-overflow: ellipsis;
      white-space: nowrap;
    }
    .when {
      margin-left: auto;
      color: #8a93a3;
      font-size: 0.75rem;
      white-space: nowrap;
    }
    .spin {
      animation: spin 1s linear infinite;
    }
    @keyframes spin {
      to {
        transform: rotate(360deg);
      }
    }
  `,
})
export class ProjectSecretsTab {
  private readonly service = inject(ProjectSecretService);

  readonly projectId = input.required<string>();

  readonly key = signal('');
  readonly value = signal('');
  readonly shareWithTeam = signal(true);
  readonly saving = signal(false);
  readonly loading = signal(false);
  readonly success = signal(false);
  readonly error = signal<string | null>(null);
  readonly secrets = signal<ProjectSecret[]>([]);
  private successTimer: ReturnType<typeof setTimeout> | null = null;

  constructor() {
    effect(() => {
      const id = this.projectId();
      untracked(() => {
        this.secrets.set([]);
        void this.load(id);
      });
    });
    inject(DestroyRef).onDestroy(() => {
      if (this.successTimer) clearTimeout(this.successTimer);
    });
  }

  /** A failed load is only logged: the list keeps what it showed. */
  async load(projectId = this.projectId()): Promise<void> {
    this.loading.set(true);
    try {
      const list = await this.service.getMySecrets(projectId);
      if (projectId === this.projectId()) this.secrets.set(list);
    } catch (e) {
      console.warn('[ProjectSecrets] Could not load secrets:', errorText(e));
    } finally {
      this.loading.set(false);
    }
  }

  async save(): Promise<void> {
    const key = this.key().trim();
    const value = this.value().trim();
    if (!key || !value || this.saving()) return;
    this.saving.set(true);
    this.error.set(null);
    this.success.set(false);
    try {
      await this.service.shareSecret(this.projectId(), key, value, this.shareWithTeam());
      this.key.set('');
      this.value.set('');
      this.success.set(true);
      if (this.successTimer) clearTimeout(this.successTimer);
      this.successTimer = setTimeout(() => this.success.set(false), 3000);
      await this.load();
    } catch (e) {
      this.error.set(shareErrorText(e));
    } finally {
      this.saving.set(false);
    }
  }
}
