import { ChangeDetectionStrategy, Component, computed, inject } from '@angular/core';
import { PlatformService } from '../../../core/native/platform.service';
import { Icon } from '../../../shared';
import { LayoutService } from '../layout/layout.service';
import { NavigationService } from '../navigation/navigation.service';
import { NO_COLLAB_COUNTS, SHELL_HOOKS } from '../shell-ports';
import { MobileTab, applyMobileTab, cappedCount, mobileTabForView } from './mobile-tabs';

interface TabButton {
  id: MobileTab;
  label: string;
  icon: string;
  badge: number;
}

/** The phone's bottom bar. */
@Component({
  selector: 'app-mobile-navigation',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [Icon],
  host: { '[class.keyboard]': 'platform.isKeyboardOpen()' },
  template: `
    <nav aria-label="Main">
      @for (tab of tabs(); track tab.id) {
        <button
          type="button"
          [attr.data-testid]="'mobile-tab-' + tab.id"
          [class.active]="active() === tab.id"
          (click)="choose(tab.id)"
        >
          <app-icon [name]="tab.icon" [size]="20" />
          <span>{{ tab.label }}</span>
          @if (tab.badge > 0) {
            <span class="badge">{{ capped(tab.badge) }}</span>
          }
        </button>
      }
    </nav>
  `,
  styles: `
    :host {
      display: block;
      flex: none;
      background: #0d1017;
      border-top: 1px solid #1d2330;
      padding-bottom: env(safe-area-inset-bottom);
    }
    :host(.keyboard) {
      padding-bottom: 0;
    }
    nav {
      display: flex;
    }
    button {
      position: relative;
      flex: 1;
      display: flex;
      flex-direction: column;
      align-items: center;
      gap: 0.2rem;
      padding: 0.5rem 0 0.45rem;
      border: 0;
      background: none;
      color: #7c8596;
      font: inherit;
      font-size: 0.68rem;
      cursor: pointer;
    }
    button.active {
      color: #c084fc;
    }
    .badge {
      position: absolute;
      top: 0.25rem;
      left: calc(50% + 0.35rem);
      min-width: 1rem;
      padding: 0 0.25rem;
      border-radius: 999px;
      background: #9d4edd;
      color: #fff;
      font-size: 0.6rem;
      line-height: 1rem;
    }
  `,
})
export class MobileNavigation {
  protected readonly platform = inject(PlatformService);
  private readonly layout = inject(LayoutService);
  private readonly nav = inject(NavigationService);
  private readonly hooks = inject(SHELL_HOOKS);

  protected readonly active = computed(() =>
    mobileTabForView(this.layout.activeView(), this.layout.activeCollabTab()),
  );
  protected readonly tabs = computed<TabButton[]>(() => {
    const c = this.hooks.collabCounts?.() ?? NO_COLLAB_COUNTS;
    const tabs: TabButton[] = [
      { id: 'chats', label: 'Chats', icon: 'message-circle', badge: c.directMessages },
      {
        id: 'channels',
        label: 'Channels',
        icon: 'layers',
        badge: c.discordChannels + c.teamChannels + c.invitations,
      },
      { id: 'network', label: 'Network', icon: 'users', badge: c.contactRequests + c.invitations },
    ];
    if (this.nav.isStaff()) tabs.push({ id: 'admin', label: 'Admin', icon: 'shield', badge: 0 });
    tabs.push({ id: 'settings', label: 'Settings', icon: 'settings', badge: 0 });
    return tabs;
  });

  protected capped = cappedCount;

  choose(tab: MobileTab): void {
    this.platform.activeMobileTab.set(tab);
    applyMobileTab(this.layout, tab);
  }
}
