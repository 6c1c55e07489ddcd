import {
  ChangeDetectionStrategy,
  Component,
  computed,
  inject,
  output,
  signal,
} from '@angular/core';
import { FormsModule } from '@angular/forms';
import { AuthService } from '../../core/auth/auth.service';
import { GithubLinkService } from '../../core/auth/github-link.service';
import { apiErrorMessage } from '../../core/http/api-errors';
import { Icon } from '../../shared';
import { SHELL_PROFILE } from '../shell';
import { signInMethods } from './account-state';
import { codeCountdown } from './code-countdown';
import { UnlinkConfirm } from './unlink-confirm';

type CodeFor = 'link' | 'email';
const CLOSE_AFTER_MS = 1500;

/** Sign-in methods, password, e-mail, GitHub and logging out. */
@Component({
  selector: 'app-settings-account',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [FormsModule, Icon, UnlinkConfirm],
  templateUrl: './account-tab.html',
  styleUrls: ['./tab.css', './dialog.css'],
})
export class AccountTab {
  private readonly auth = inject(AuthService);
  private readonly github = inject(GithubLinkService);
  private readonly profile = inject(SHELL_PROFILE);
  readonly githubUnlinked = output();

  protected readonly user = this.auth.currentUser;
  protected readonly methods = computed(() =>
    signInMethods(this.profile.profile(), this.auth.currentUser()),
  );
  protected readonly canUnlinkGithub = computed(
    () => this.methods().hasPassword && this.methods().emailVerified,
  );

  // Adding e-mail and password, and the code step shared with changing the e-mail.
  protected linkEmail = '';
  protected linkPassword = '';
  protected linkConfirm = '';
  protected code = '';
  protected readonly codeFor = signal<CodeFor | null>(null);
  protected readonly codeEmail = signal('');
  protected readonly linkError = signal<string | null>(null);
  protected readonly busy = signal(false);
  protected readonly countdown = codeCountdown();

  // Password dialog.
  protected readonly passwordOpen = signal(false);
  protected currentPassword = '';
  protected newPassword = '';
  protected newPasswordConfirm = '';
  protected readonly passwordError = signal<string | null>(null);
  protected readonly passwordDone = signal(false);

  // E-mail dialog.
  protected readonly emailOpen = signal(false);
  protected newEmail = '';
  protected emailPassword = '';
  protected readonly emailError = signal<string | null>(null);

  protected readonly githubError = signal<string | null>(null);
  protected readonly confirmUnlink = signal(false);

  async addCredentials(): Promise<void> {
    this.linkError.set(null);
    if (this.linkPassword !== this.linkConfirm) {
      this.linkError.set('Passwords do not match.');
      return;
    }
    this.busy.set(true);
    try {
      await this.auth.linkNative(this.linkEmail.trim(), this.linkPassword);
      this.awaitCode('link', this.linkEmail.trim());
    } catch (e) {
      this.linkError.set(apiErrorMessage(e, 'Failed to link credentials'));
    } finally {
      this.busy.set(false);
    }
  }

  private awaitCode(kind: CodeFor, email: string): void {
    this.code = '';
    this.codeEmail.set(email);
    this.codeFor.set(kind);
    this.countdown.start();
  }

  async verifyCode(): Promise<void> {
    const kind = this.codeFor();
    if (!kind) return;
    this.linkError.set(null);
    this.busy.set(true);
    try {
      const email = this.codeEmail();
      await this.auth.verifyEmail(email, this.code.trim());
      this.profile.updateProfile(
        kind === 'link'
          ? { nativeLoginEmail: email, isNativeEmailVerified: true, hasNativePassword: true }
          : { nativeLoginEmail: email, isNativeEmailVerified: true },
      );
      this.codeFor.set(null);
      this.linkPassword = this.linkConfirm = '';
    } catch (e) {
      this.linkError.set(apiErrorMessage(e, 'Verification failed. Please check the code.'));
    } finally {
      this.busy.set(false);
    }
  }

  async resendCode(): Promise<void> {
    this.linkError.set(null);
    const type = this.methods().email ? 'update_email' : 'link_native';
    try {
      await this.auth.resendCode(this.codeEmail(), type);
      this.countdown.start();
    } catch (e) {
      this.linkError.set(apiErrorMessage(e, 'Failed to resend code'));
    }
  }

  cancelCode(): void {
    this.codeFor.set(null);
    this.linkError.set(null);
  }

  openPassword(): void {
    this.currentPassword = this.newPassword = this.newPasswordConfirm = '';
    this.passwordError.set(null);
    this.passwordDone.set(false);
    this.passwordOpen.set(true);
  }

  async changePassword(): Promise<void> {
    this.passwordError.set(null);
    if (this.newPassword !== this.newPasswordConfirm) {
      this.passwordError.set('New passwords do not match.');
      return;
    }
    if (this.newPassword.length < 8) {
      this.passwordError.set('Password must be at least 8 characters long.');
      return;
    }
    this.busy.set(true);
    try {
      await this.auth.changePassword(this.newPassword, this.currentPassword || null);
      this.profile.updateProfile({ hasNativePassword: true });
      this.passwordDone.set(true);
      setTimeout(() => this.passwordOpen.set(false), CLOSE_AFTER_MS);
    } catch (e) {
      this.passwordError.set(apiErrorMessage(e, 'Failed to update password.'));
    } finally {
      this.busy.set(false);
    }
  }

  openEmail(): void {
    this.newEmail = this.emailPassword = '';
    this.emailError.set(null);
    this.emailOpen.set(true);
  }

  async changeEmail(): Promise<void> {
    this.emailError.set(null);
    this.busy.set(true);
    try {
      const email = this.newEmail.trim();
      await this.auth.updateNativeEmail(email, this.emailPassword || null);
      this.emailOpen.set(false);
      this.awaitCode('email', email);
    } catch (e) {
      this.emailError.set(apiErrorMessage(e, 'Failed to update email.'));
    } finally {
      this.busy.set(false);
    }
  }

  async linkGithub(): Promise<void> {
    this.githubError.set(null);
    try {
      await this.github.linkGithub();
    } catch (e) {
      this.githubError.set(e instanceof Error ? e.message : 'Failed to start GitHub linking');
    }
  }

  async unlinkGithub(): Promise<void> {
    this.busy.set(true);
    try {
      await this.github.unlinkGithub();
      this.githubUnlinked.emit();
    } catch (e) {
      console.error('[Settings] GitHub unlink failed', e);
      this.githubError.set(e instanceof Error ? e.message : 'Failed to unlink GitHub');
    } finally {
      this.busy.set(false);
      this.confirmUnlink.set(false);
    }
  }

  logout(): void {
    void this.auth.logout();
  }
}
