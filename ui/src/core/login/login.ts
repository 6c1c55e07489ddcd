import { HttpErrorResponse } from '@angular/common/http';
import {
  ChangeDetectionStrategy,
  Component,
  afterNextRender,
  OnDestroy,
  inject,
  signal,
} from '@angular/core';
import { AuthService } from '../auth/auth.service';
import { apiErrorMessage } from '../http/api-errors';
import { BrowserSignIn } from './browser-sign-in';
import { LegalModal } from './legal-modal';
import { markFirstView } from '../../shared/first-view-mark';

export type LoginMode = 'login' | 'register' | 'verify' | 'forgot_password' | 'verify_reset';

const DEFAULT_ERROR = 'Authentication failed';
const RESEND_SECONDS = 60;

@Component({
  selector: 'app-login',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [LegalModal],
  templateUrl: './login.html',
  styleUrl: './login.css',
})
export class Login implements OnDestroy {
  constructor() {
    afterNextRender(() => markFirstView());
  }

  private readonly auth = inject(AuthService);
  protected readonly signIn = inject(BrowserSignIn);

  readonly mode = signal<LoginMode>('login');
  readonly email = signal('');
  readonly password = signal('');
  readonly confirmPassword = signal('');
  readonly code = signal('');
  readonly error = signal<string | null>(null);
  readonly loading = signal(false);
  readonly resendIn = signal(0);
  readonly legal = signal<'terms' | 'privacy' | null>(null);
  private countdown: ReturnType<typeof setInterval> | null = null;

  ngOnDestroy(): void {
    this.stopCountdown();
    // Leaving the page abandons a browser sign-in that has not come back.
    this.signIn.cancel();
  }

  protected value(event: Event): string {
    return (event.target as HTMLInputElement).value;
  }

  toggleRegister(): void {
    this.mode.set(this.mode() === 'register' ? 'login' : 'register');
    this.password.set('');
    this.confirmPassword.set('');
    this.error.set(null);
  }

  setMode(mode: LoginMode): void {
    this.mode.set(mode);
    this.error.set(null);
  }

  backToLogin(): void {
    this.code.set('');
    this.setMode('login');
  }

  async submit(): Promise<void> {
    const email = this.email().trim();
    if (!email || this.loading()) return;
    const mode = this.mode();
    this.error.set(null);

    if (mode === 'login' && !this.password()) return;
    if ((mode === 'verify' || mode === 'verify_reset') && !this.code().trim()) return;
    if (mode === 'register' || mode === 'forgot_password') {
      if (!this.password() || !this.confirmPassword()) {
        this.error.set('Please fill in both password fields.');
        return;
      }
      if (this.password() !== this.confirmPassword()) {
        this.error.set('Passwords do not match.');
        return;
      }
      if (mode === 'forgot_password' && this.password().length < 8) {
        this.error.set('Password must be at least 8 characters long.');
        return;
      }
    }

    this.loading.set(true);
    try {
      switch (mode) {
        case 'login':
          await this.auth.loginNative(email, this.password());
          break;
        case 'register':
          await this.auth.registerNative(email, this.password());
          this.code.set('');
          this.mode.set('verify');
          break;
        case 'verify':
          await this.auth.verifyEmail(email, this.code().trim());
          break;
        case 'forgot_password':
          await this.auth.requestPasswordReset(email, this.password());
          this.code.set('');
          this.mode.set('verify_reset');
          break;
        case 'verify_reset':
          await this.auth.confirmPasswordReset(email, this.code().trim());
          break;
      }
    } catch (e) {
      this.showFailure(mode, e);
    } finally {
      this.loading.set(false);
    }
  }

  private showFailure(mode: LoginMode, e: unknown): void {
    if (mode === 'login' && e instanceof HttpErrorResponse && e.status === 403) {
      const code = (e.error as { error?: unknown } | null)?.error;
      if (code === undefined || code === null || code === 'email_not_verified') {
        this.code.set('');
        this.mode.set('verify');
        return;
      }
      this.error.set(DEFAULT_ERROR);
      return;
    }
    this.error.set(apiErrorMessage(e, DEFAULT_ERROR));
  }

  async resend(): Promise<void> {
    const email = this.email().trim();
    if (!email || this.resendIn() > 0 || this.loading()) return;
    this.error.set(null);
    try {
      await this.auth.resendCode(
        email,
        this.mode() === 'verify_reset' ? 'reset_password' : 'registration',
      );
      this.startCountdown();
    } catch (e) {
      this.error.set(apiErrorMessage(e, 'Failed to resend code'));
    }
  }

  private startCountdown(): void {
    this.stopCountdown();
    this.resendIn.set(RESEND_SECONDS);
    this.countdown = setInterval(() => {
      const left = this.resendIn() - 1;
      this.resendIn.set(Math.max(left, 0));
      if (left <= 0) this.stopCountdown();
    }, 1000);
  }

  private stopCountdown(): void {
    if (this.countdown) clearInterval(this.countdown);
    this.countdown = null;
  }

  /** Pressing again while a sign-in is pending starts a fresh one (the old state is dropped). */
  continueWithGithub(): void {
    this.signIn.start('github');
  }
}
