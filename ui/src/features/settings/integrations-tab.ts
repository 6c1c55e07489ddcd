import {
  ChangeDetectionStrategy,
  Component,
  ComponentRef,
  OutputEmitterRef,
  ViewContainerRef,
  computed,
  inject,
  signal,
  viewChild,
} from '@angular/core';
import { AuthService } from '../../core/auth/auth.service';
import { GithubLinkService } from '../../core/auth/github-link.service';
import { ToastService } from '../../core/toast/toast.service';
import { Icon } from '../../shared';
import { SHELL_PROFILE, SHELL_SLOTS } from '../shell';
import { signInMethods } from './account-state';
import { UnlinkConfirm } from './unlink-confirm';

type Integration = 'GitHub' | 'Discord' | 'AI Providers';

/** GitHub, Discord and the AI provider keys. */
@Component({
  selector: 'app-settings-integrations',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [Icon, UnlinkConfirm],
  template: `
    <div class="head">
      <h2>Integrations</h2>
      <p>Connect Nodara with external services.</p>
    </div>

    <section class="card" data-testid="integration-github">
      <div class="row spread">
        <h3><app-icon name="github" [size]="18" /> GitHub</h3>
        <span class="pill" [class.ok]="methods().githubLinked">{{ githubStatus() }}</span>
      </div>
      <p class="sub">Repositories, sign-in and project import.</p>
      <div class="row">
        @if (methods().githubLinked) {
          <button type="button" (click)="linkGithub()">Reconnect (Change Account)</button>
          <button type="button" (click)="linkGithub()">Update Scope</button>
          @if (methods().hasPassword && methods().emailVerified) {
            <button type="button" class="danger" (click)="unlinking.set('GitHub')">
              Unlink Account
            </button>
          } @else {
            <span class="note"> Requires verified email and password </span>
          }
        } @else {
          <button type="button" (click)="linkGithub()">Connect to GitHub</button>
        }
      </div>
    </section>

    <section class="card" data-testid="integration-discord">
      <div class="row spread">
        <h3><app-icon name="message-square" [size]="18" /> Discord</h3>
        <span class="pill">Not Connected</span>
      </div>
      <p class="sub">Sync workspace channels and presence</p>
      <div class="row">
        <button type="button" disabled title="Discord linking arrives with collaboration">
          Connect
        </button>
        <span class="note">Coming soon</span>
      </div>
    </section>

    <section class="card" data-testid="integration-ai">
      <div class="row spread">
        <h3><app-icon name="bot" [size]="18" /> AI Providers</h3>
      </div>
      <p class="sub">Keys for Gemini, OpenAI, Anthropic, Groq and a local Ollama.</p>
      <button type="button" data-testid="open-ai-settings" (click)="openAiSettings()">
        Manage Keys
      </button>
    </section>
    <ng-container #aiHost />

    @if (unlinking(); as integration) {
      <app-unlink-confirm
        [integration]="integration"
        [busy]="busy()"
        (confirmed)="unlink(integration)"
        (cancelled)="unlinking.set(null)"
      />
    }
  `,
  styleUrl: './tab.css',
})
export class IntegrationsTab {
  private readonly auth = inject(AuthService);
  private readonly github = inject(GithubLinkService);
  private readonly toasts = inject(ToastService);
  private readonly profile = inject(SHELL_PROFILE);
  private readonly slots = inject(SHELL_SLOTS);
  private readonly aiHost = viewChild.required('aiHost', { read: ViewContainerRef });
  private aiModal: ComponentRef<unknown> | null = null;

  protected readonly methods = computed(() =>
    signInMethods(this.profile.profile(), this.auth.currentUser()),
  );
  protected readonly githubStatus = computed(() => {
    const user = this.auth.currentUser();
    return this.methods().githubLinked ? `Linked as ${user?.name || user?.email}` : 'Not Connected';
  });
  protected readonly unlinking = signal<Integration | null>(null);
  protected readonly busy = signal(false);

  async linkGithub(): Promise<void> {
    try {
      await this.github.linkGithub();
    } catch (e) {
      this.toasts.showError(
        'GitHub',
        e instanceof Error ? e.message : 'Failed to start GitHub linking',
      );
    }
  }

  /** Failures are logged; the dialog closes either way. */
  async unlink(integration: Integration): Promise<void> {
    this.busy.set(true);
    try {
      if (integration === 'GitHub') await this.github.unlinkGithub();
    } catch (e) {
      console.error('[Settings] unlink failed', integration, e);
    } finally {
      this.busy.set(false);
      this.unlinking.set(null);
    }
  }

  /** The AI settings dialog belongs to the AI feature; it closes through its own output. */
  openAiSettings(): void {
    const modal = this.slots.aiSettingsModal;
    if (!modal) {
      this.toasts.showInfo('AI Providers', 'AI provider keys are coming soon.');
      return;
    }
    if (this.aiModal) return;
    const ref = this.aiHost().createComponent(modal);
    this.aiModal = ref;
    const instance = ref.instance as Record<string, unknown>;
    for (const name of ['close', 'closed']) {
      const out = instance[name];
      if (out instanceof OutputEmitterRef) out.subscribe(() => this.closeAiSettings());
    }
  }

  private closeAiSettings(): void {
    this.aiModal?.destroy();
    this.aiModal = null;
  }
}
