import { ChangeDetectionStrategy, Component, computed, inject } from '@angular/core';
import { UpdateService } from './update.service';
import { WhatsNewOutlet } from './whats-new-outlet';
import { WhatsNewService } from './whats-new.service';

/**
 * The main layout's notice of a newer version, until dismissed for this run, and the what's-new
 * dialog it (and the settings) open.
 */
@Component({
  selector: 'app-update-banner',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [WhatsNewOutlet],
  template: `
    @if (visible()) {
      <div class="banner" role="status" data-testid="update-banner">
        <span class="text">
          A new version of Nodara is available —&ngsp;<s class="from"
            >v{{ updates.displayCurrentVersion() }}</s
          >&ngsp;<span aria-hidden="true">→</span>&ngsp;<strong class="to"
            >v{{ updates.displayLatestVersion() }}</strong
          >
        </span>
        <span class="actions">
          @if (updates.installsUpdates()) {
            <button
              type="button"
              class="install"
              [disabled]="updates.isInstalling()"
              (click)="updates.installAndRestart()"
            >
              @if (updates.isInstalling()) {
                <span class="spinner" aria-hidden="true"></span>
                {{ updates.installStatus() === 'installing' ? 'Installing...' : 'Downloading...' }}
              } @else {
                Update &amp; Restart
              }
            </button>
          } @else {
            <span class="package-manager"
              >Updates are installed by your system's package manager.</span
            >
          }
          <button type="button" class="notes" (click)="whatsNew()">What's new</button>
          <button
            type="button"
            class="dismiss"
            title="Dismiss"
            aria-label="Dismiss"
            (click)="updates.dismissBanner()"
          >
            ✕
          </button>
        </span>
      </div>
    }
    <!-- The release-notes dialog travels with the banner, which the frame always hosts. -->
    <app-whats-new-outlet />
  `,
  styles: `
    .banner {
      display: flex;
      flex-wrap: wrap;
      align-items: center;
      justify-content: space-between;
      gap: 0.5rem 1rem;
      padding: 0.5rem 1rem;
      background: linear-gradient(90deg, #4c1d95, #1e3a8a);
      color: #f3f4f6;
      font-size: 0.875rem;
    }
    .from {
      color: #c4b5fd;
    }
    .to {
      color: #fff;
    }
    .text {
      flex: 1 1 14rem;
    }
    .actions {
      display: flex;
      flex-wrap: wrap;
      align-items: center;
      gap: 0.5rem;
    }
    button {
      font: inherit;
      border-radius: 0.4rem;
      cursor: pointer;
      padding: 0.25rem 0.75rem;
    }
    .install {
      background: #fff;
      color: #4c1d95;
      border: 0;
      font-weight: 600;
      display: inline-flex;
      align-items: center;
      gap: 0.4rem;
    }
    .install:disabled {
      opacity: 0.7;
      cursor: progress;
    }
    .notes {
      background: transparent;
      color: #e0e7ff;
      border: 1px solid rgb(255 255 255 / 0.4);
    }
    .dismiss {
      background: none;
      border: 0;
      color: #e0e7ff;
      padding: 0.25rem 0.4rem;
    }
    .package-manager {
      color: #e0e7ff;
      font-style: italic;
    }
    .spinner {
      width: 0.8rem;
      height: 0.8rem;
      border: 2px solid currentColor;
      border-right-color: transparent;
      border-radius: 50%;
      animation: spin 0.8s linear infinite;
    }
    @keyframes spin {
      to {
        transform: rotate(360deg);
      }
    }
  `,
})
export class UpdateBanner {
  protected readonly updates = inject(UpdateService);
  private readonly notes = inject(WhatsNewService);
  protected readonly visible = computed(
    () => this.updates.showsUpdate() && !this.updates.bannerDismissed(),
  );

  protected whatsNew(): void {
    this.notes.open(this.updates.latestVersion() ?? undefined);
  }
}
