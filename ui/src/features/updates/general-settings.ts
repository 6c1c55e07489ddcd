import {
  ChangeDetectionStrategy,
  Component,
  ElementRef,
  inject,
  output,
  signal,
} from '@angular/core';
import { errorText } from '../../core/native/invoke-native';
import { ToastService } from '../../core/toast/toast.service';
import { BETA_CHANNEL } from './beta-channel';
import { UpdateService } from './update.service';
import { WhatsNewService } from './whats-new.service';

/** Asks the settings view around this element to show another tab (bubbles up the page). */
export const OPEN_SETTINGS_TAB_EVENT = 'openSettingsTab';

/**
 * The body of the settings view's general tab ("General Preferences", whose heading the view
 * shows): version, update and channel controls.
 */
@Component({
  selector: 'app-general-settings',
  changeDetection: ChangeDetectionStrategy.OnPush,
  template: `
    <section class="card" data-testid="version-card">
      <div class="versions">
        <div>
          <span class="label">Current Version</span>
          <span class="value">v{{ updates.displayCurrentVersion() }}</span>
          <span class="channel" [attr.data-channel]="updates.currentChannel()">
            {{ updates.currentChannel() === 'beta' ? 'Beta' : 'Stable' }}
          </span>
        </div>
        <div>
          <span class="label">Latest Stable</span>
          <span class="value">v{{ updates.latestStableVersion() ?? '...' }}</span>
        </div>
        <div>
          <span class="label">Latest Beta</span>
          <span class="value">v{{ updates.latestBetaVersion() ?? '...' }}</span>
        </div>
      </div>

      @if (updates.showsUpdate()) {
        <div class="available">
          <strong>New version available!</strong>
          <span
            >v{{ updates.displayCurrentVersion() }} → v{{ updates.displayLatestVersion() }}</span
          >
          <div class="row">
            @if (updates.installsUpdates()) {
              <button
                type="button"
                class="primary"
                [disabled]="updates.isInstalling()"
                (click)="updates.installAndRestart()"
              >
                {{ updates.isInstalling() ? ' Downloading... ' : ' Update & Restart ' }}
              </button>
            }
            <button type="button" (click)="openPatchNotes()">What's new in this patch?</button>
            @if (updates.installStatus() === 'error') {
              <button type="button" (click)="updates.openDownloadPage()">
                Open download page instead
              </button>
            }
          </div>
        </div>
      } @else if (updates.status() === 'up-to-date') {
        <p class="ok">Up to date</p>
      } @else if (updates.status() === 'error') {
        <p class="error">Could not reach update server. Check your connection.</p>
      }
      @if (!updates.installsUpdates()) {
        <p class="note">Updates are installed by your system's package manager.</p>
      }

      <div class="row">
        <button
          type="button"
          [disabled]="updates.status() === 'checking'"
          (click)="updates.checkNow()"
        >
          {{ updates.status() === 'checking' ? ' Checking... ' : ' Check for Updates ' }}
        </button>
        <button type="button" (click)="updates.openWebsite()">Open website</button>
        @if (updates.installsUpdates()) {
          <button
            type="button"
            [disabled]="updates.isInstalling()"
            (click)="updates.installAndRestart()"
          >
            {{ updates.isInstalling() ? 'Reinstalling...' : 'Force reinstall' }}
          </button>
        }
      </div>
    </section>

    <section class="card beta">
      <div>
        <h3 id="beta-channel-label">Beta Channel</h3>
        <p class="sub">Receive pre-release updates with new features before everyone else.</p>
      </div>
      <button
        type="button"
        role="switch"
        class="switch"
        aria-labelledby="beta-channel-label"
        [attr.aria-checked]="beta.isBetaTester()"
        [disabled]="savingBeta()"
        (click)="toggleBeta()"
      >
        <span></span>
      </button>
    </section>
  `,
  styles: `
    :host {
      display: grid;
      gap: 1rem;
      max-width: 48rem;
    }
    h3 {
      margin: 0;
      font-size: 1rem;
    }
    .sub {
      margin: 0.25rem 0 0;
      color: #9ca3af;
      font-size: 0.875rem;
    }
    .card {
      background: #111827;
      border: 1px solid #1f2937;
      border-radius: 0.75rem;
      padding: 1rem 1.25rem;
      display: grid;
      gap: 0.75rem;
    }
    .versions {
      display: grid;
      grid-template-columns: repeat(auto-fit, minmax(11rem, 1fr));
      gap: 0.75rem;
    }
    .versions > div {
      display: flex;
      flex-wrap: wrap;
      align-items: baseline;
      gap: 0.4rem;
    }
    .label {
      width: 100%;
      color: #9ca3af;
      font-size: 0.75rem;
      text-transform: uppercase;
      letter-spacing: 0.05em;
    }
    .value {
      font-family: var(--font-mono);
      font-size: 1.05rem;
    }
    .channel {
      font-size: 0.7rem;
      border-radius: 999px;
      padding: 0.05rem 0.5rem;
      background: #064e3b;
      color: #6ee7b7;
    }
    .channel[data-channel='beta'] {
      background: #4c1d95;
      color: #ddd6fe;
    }
    .available {
      display: grid;
      gap: 0.4rem;
      padding: 0.75rem;
      border-radius: 0.5rem;
      background: #1e1b4b;
    }
    .row {
      display: flex;
      flex-wrap: wrap;
      gap: 0.5rem;
    }
    button {
      font: inherit;
      font-size: 0.875rem;
      border-radius: 0.45rem;
      border: 1px solid #374151;
      background: #1f2937;
      color: #e5e7eb;
      padding: 0.4rem 0.85rem;
      cursor: pointer;
    }
    button:disabled {
      opacity: 0.6;
      cursor: default;
    }
    .primary {
      background: #7c3aed;
      border-color: #7c3aed;
      color: #fff;
      font-weight: 600;
    }
    .ok {
      margin: 0;
      color: #4ade80;
    }
    .error {
      margin: 0;
      color: #f87171;
    }
    .note {
      margin: 0;
      color: #9ca3af;
      font-style: italic;
    }
    .beta {
      grid-template-columns: 1fr auto;
      align-items: center;
    }
    .switch {
      width: 2.75rem;
      height: 1.5rem;
      padding: 0.15rem;
      border-radius: 999px;
      background: #374151;
      border: 0;
    }
    .switch span {
      display: block;
      width: 1.2rem;
      height: 1.2rem;
      border-radius: 50%;
      background: #fff;
      transition: transform 0.15s;
    }
    .switch[aria-checked='true'] {
      background: #7c3aed;
    }
    .switch[aria-checked='true'] span {
      transform: translateX(1.2rem);
    }
  `,
})
export class GeneralSettings {
  protected readonly updates = inject(UpdateService);
  protected readonly beta = inject(BETA_CHANNEL);
  private readonly notes = inject(WhatsNewService);
  private readonly toasts = inject(ToastService);
  protected readonly savingBeta = signal(false);

  private readonly host = inject<ElementRef<HTMLElement>>(ElementRef);

  /** The patch-notes tab is wanted, showing this version. */
  readonly patchNotesRequested = output<string | null>();

  protected openPatchNotes(): void {
    const latest = this.updates.latestVersion();
    if (latest) this.notes.selectVersion(latest);
    this.patchNotesRequested.emit(latest);
    // A view that hosts this body without binding its output still learns of the request.
    this.host.nativeElement.dispatchEvent(
      new CustomEvent(OPEN_SETTINGS_TAB_EVENT, { bubbles: true, detail: 'patch-notes' }),
    );
  }

  protected async toggleBeta(): Promise<void> {
    this.savingBeta.set(true);
    try {
      await this.beta.setBetaTester(!this.beta.isBetaTester());
      void this.updates.checkForUpdates();
    } catch (e) {
      this.toasts.showError('Beta Channel', errorText(e));
    } finally {
      this.savingBeta.set(false);
    }
  }
}
