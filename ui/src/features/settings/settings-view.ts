import {
  ChangeDetectionStrategy,
  Component,
  effect,
  inject,
  signal,
  untracked,
} from '@angular/core';
import { PlatformService } from '../../core/native/platform.service';
import { Icon } from '../../shared';
import { SHELL_HOOKS } from '../shell';
import { WhatsNewService } from '../updates';
import { AccountTab } from './account-tab';
import { HelpTab } from './help-tab';
import { IntegrationsTab } from './integrations-tab';
import { NavigationTab } from './navigation-tab';
import { settingsTabs } from './settings-tabs';
import { FeedbackTab, GeneralTab, PatchNotesTab, SweeperTab } from './simple-tabs';

/** The settings page: its tab list depends on whether the desktop shell runs it. */
@Component({
  selector: 'app-settings-view',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [
    Icon,
    AccountTab,
    HelpTab,
    IntegrationsTab,
    NavigationTab,
    FeedbackTab,
    GeneralTab,
    PatchNotesTab,
    SweeperTab,
  ],
  template: `
    <div class="settings" [class.mobile]="platform.isMobile()">
      <nav class="tabs" aria-label="Settings" role="tablist">
        <h1>Settings</h1>
        @for (tab of list.tabs; track tab.id) {
          <button
            type="button"
            role="tab"
            [attr.data-testid]="'settings-tab-' + tab.id"
            [attr.aria-selected]="active() === tab.id"
            [class.active]="active() === tab.id"
            (click)="active.set(tab.id)"
          >
            <app-icon [name]="tab.icon" [size]="16" />
            <span>{{ tab.label }}</span>
            @if (tab.id === 'patch-notes' && whatsNew.hasUnseenRelease()) {
              <span class="marker" data-testid="unseen-release" aria-label="New release"></span>
            }
          </button>
        }
      </nav>
      <section
        class="body"
        role="tabpanel"
        [attr.data-tab]="active()"
        (openSettingsTab)="showTab($event)"
      >
        @switch (active()) {
          @case ('general') {
            <app-settings-general />
          }
          @case ('account') {
            <app-settings-account />
          }
          @case ('navigation') {
            <app-settings-navigation />
          }
          @case ('integrations') {
            <app-settings-integrations />
          }
          @case ('sweeper') {
            <app-settings-sweeper />
          }
          @case ('feedback') {
            <app-settings-feedback />
          }
          @case ('help') {
            <app-settings-help />
          }
          @case ('patch-notes') {
            <app-settings-patch-notes />
          }
        }
      </section>
    </div>
  `,
  styles: `
    :host {
      display: block;
      height: 100%;
      container-type: inline-size;
    }
    .settings {
      display: flex;
      height: 100%;
    }
    .tabs {
      width: 15rem;
      flex: none;
      padding: 1.25rem 0.75rem;
      border-right: 1px solid #1d2330;
      display: flex;
      flex-direction: column;
      gap: 0.15rem;
      overflow-y: auto;
    }
    h1 {
      font-size: 1.1rem;
      margin: 0 0.6rem 0.9rem;
    }
    .tabs button {
      display: flex;
      align-items: center;
      gap: 0.6rem;
      padding: 0.5rem 0.6rem;
      border: 0;
      border-radius: 0.45rem;
      background: none;
      color: #aab2c0;
      font: inherit;
      font-size: 0.875rem;
      text-align: left;
      cursor: pointer;
      white-space: nowrap;
    }
    .tabs button:hover {
      background: #161b26;
    }
    .tabs button.active {
      background: #1c1530;
      color: #e9d5ff;
    }
    .marker {
      width: 0.5rem;
      height: 0.5rem;
      margin-left: auto;
      border-radius: 50%;
      background: #a855f7;
    }
    .body {
      flex: 1;
      min-width: 0;
      overflow-y: auto;
      padding: 1.5rem 2rem 3rem;
    }
    .settings.mobile {
      flex-direction: column;
    }
    .settings.mobile .tabs {
      width: auto;
      flex-direction: row;
      padding: 0.5rem;
      border-right: 0;
      border-bottom: 1px solid #1d2330;
      overflow-x: auto;
    }
    .settings.mobile h1 {
      display: none;
    }
    .settings.mobile .body {
      padding: 1rem;
    }
    /* A narrow desktop window: the tab list goes above the page instead of cutting its labels. */
    @container (max-width: 640px) {
      .settings {
        flex-direction: column;
      }
      .tabs {
        width: auto;
        flex-direction: row;
        padding: 0.5rem;
        border-right: 0;
        border-bottom: 1px solid #1d2330;
        overflow-x: auto;
      }
      h1 {
        display: none;
      }
      .body {
        padding: 1rem;
      }
    }
  `,
})
export class SettingsView {
  protected readonly platform = inject(PlatformService);
  private readonly hooks = inject(SHELL_HOOKS);
  protected readonly list = settingsTabs(this.platform.isDesktopShell());
  protected readonly active = signal(this.list.initial);
  protected readonly whatsNew = inject(WhatsNewService);

  constructor() {
    effect(() => {
      if (this.active() === 'patch-notes') untracked(() => this.hooks.markVersionSeen?.());
    });
  }

  /** A tab body asks for another tab (the general tab's "What's new in this patch?"). */
  protected showTab(event: Event): void {
    const id = (event as CustomEvent<unknown>).detail;
    if (this.list.tabs.some((tab) => tab.id === id)) this.active.set(id as string);
  }
}
