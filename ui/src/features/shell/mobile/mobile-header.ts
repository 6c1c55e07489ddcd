import {
  ChangeDetectionStrategy,
  Component,
  computed,
  inject,
  signal,
  effect,
} from '@angular/core';
import { AuthService } from '../../../core/auth/auth.service';
import { PlatformService } from '../../../core/native/platform.service';
import { LayoutService } from '../layout/layout.service';
import { SHELL_PROFILE } from '../shell-ports';
import { avatarFallback } from '../sidebar/avatar';
import { applyMobileTab, mobileTabForView } from './mobile-tabs';

/** The phone's top bar: where the user is, and their avatar. */
@Component({
  selector: 'app-mobile-header',
  changeDetection: ChangeDetectionStrategy.OnPush,
  template: `
    <header>
      <span class="emblem" aria-hidden="true"></span>
      <h1 data-testid="mobile-title">{{ title() }}</h1>
      <button
        type="button"
        class="avatar"
        aria-label="My network profile"
        (click)="openOwnProfile()"
      >
        <img [src]="avatar()" alt="" (error)="avatarFailed()" />
      </button>
    </header>
  `,
  styles: `
    :host {
      display: block;
      flex: none;
      background: #0d1017;
      border-bottom: 1px solid #1d2330;
      padding-top: env(safe-area-inset-top);
    }
    header {
      display: flex;
      align-items: center;
      gap: 0.6rem;
      padding: 0.6rem 0.9rem;
    }
    .emblem {
      width: 1.4rem;
      height: 1.4rem;
      border-radius: 0.4rem;
      background: linear-gradient(135deg, #9d4edd, #38bdf8);
    }
    h1 {
      flex: 1;
      margin: 0;
      font-size: 1.05rem;
    }
    .avatar {
      border: 0;
      padding: 0;
      background: none;
      cursor: pointer;
    }
    img {
      width: 2rem;
      height: 2rem;
      border-radius: 50%;
      display: block;
    }
  `,
})
export class MobileHeader {
  private readonly layout = inject(LayoutService);
  private readonly platform = inject(PlatformService);
  private readonly auth = inject(AuthService);
  private readonly profile = inject(SHELL_PROFILE);

  protected readonly title = computed(() => {
    switch (mobileTabForView(this.layout.activeView(), this.layout.activeCollabTab())) {
      case 'chats':
        return 'Chats';
      case 'channels':
        return this.layout.activeWorkspaceName() || 'Channels';
      case 'network':
        return 'Network';
      case 'admin':
        return 'Admin Panel';
      default:
        return 'Settings';
    }
  });
  protected readonly avatar = signal('');

  constructor() {
    effect(() => {
      const url = this.profile.profile().avatarUrl || this.auth.currentUser()?.avatarUrl;
      this.avatar.set(url || avatarFallback(this.auth.currentUser()?.id));
    });
  }

  avatarFailed(): void {
    this.avatar.set(avatarFallback(this.auth.currentUser()?.id));
  }

  openOwnProfile(): void {
    this.platform.activeMobileTab.set('network');
    applyMobileTab(this.layout, 'network');
    this.layout.openNetworkProfile(this.auth.currentUser()?.id ?? null);
  }
}
