import { NgComponentOutlet } from '@angular/common';
import { ChangeDetectionStrategy, Component, afterNextRender, inject } from '@angular/core';
import { PlatformService } from '../../core/native/platform.service';
import { markFirstView } from '../../shared';
import { LayoutService } from './layout/layout.service';
import { SuspensionBanner } from './layout/suspension-banner';
import { MobileHeader } from './mobile/mobile-header';
import { MobileNavigation } from './mobile/mobile-navigation';
import { SHELL_SLOTS } from './shell-ports';
import { Sidebar } from './sidebar/sidebar';
import { ViewHost } from './views/view-host';

/** The signed-in frame: navigation, banners, the active view and the terminal panel. */
@Component({
  selector: 'app-main-layout',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [NgComponentOutlet, Sidebar, MobileHeader, MobileNavigation, SuspensionBanner, ViewHost],
  host: {
    '[class.mobile]': 'platform.isMobile()',
    '[style.height]':
      "platform.isMobile() && platform.isKeyboardOpen() ? platform.viewportHeight() + 'px' : null",
  },
  template: `
    @if (slots.updateOverlay; as overlay) {
      <ng-container *ngComponentOutlet="overlay" />
    }
    @if (!platform.isMobile()) {
      <app-sidebar />
    }
    <div class="column">
      @if (platform.isMobile()) {
        <app-mobile-header />
      }
      <app-suspension-banner />
      @if (slots.updateBanner; as banner) {
        <ng-container *ngComponentOutlet="banner" />
      }
      <main class="view">
        <app-view-host [view]="layout.activeView()" />
      </main>
      @if (slots.terminalPanel; as terminal) {
        <ng-container *ngComponentOutlet="terminal" />
      }
      @if (platform.isMobile()) {
        <app-mobile-navigation />
      }
    </div>
  `,
  styles: `
    :host {
      display: flex;
      height: 100vh;
      height: 100dvh;
      overflow: hidden;
    }
    .column {
      flex: 1;
      min-width: 0;
      display: flex;
      flex-direction: column;
    }
    .view {
      flex: 1;
      min-height: 0;
      overflow: auto;
    }
  `,
})
export class MainLayout {
  protected readonly platform = inject(PlatformService);
  protected readonly layout = inject(LayoutService);
  protected readonly slots = inject(SHELL_SLOTS);

  constructor() {
    afterNextRender(() => markFirstView());
  }
}
