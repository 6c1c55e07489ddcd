import { NgComponentOutlet } from '@angular/common';
import { ChangeDetectionStrategy, Component, inject, input } from '@angular/core';
import { nodaraShell } from '../../core/native/nodara-shell';
import { ComingSoon } from '../../shared';
import { ModalCoordinator, SHELL_SLOTS } from '../shell';
import { SweeperPanel } from '../tasks';

/** A tab whose body another subsystem provides; until it does, the tab says so. */
@Component({
  selector: 'app-settings-hosted-tab',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [NgComponentOutlet, ComingSoon],
  template: `
    <div class="head">
      <h2>{{ title() }}</h2>
      <p>{{ subtitle() }}</p>
    </div>
    @if (body(); as c) {
      <ng-container *ngComponentOutlet="c" />
    } @else {
      <ng-content />
      <app-coming-soon [title]="title()" [icon]="icon()" [description]="pending()" />
    }
  `,
  styleUrl: './tab.css',
  styles: `
    app-coming-soon {
      height: auto;
    }
  `,
})
export class HostedTab {
  private readonly slots = inject(SHELL_SLOTS);
  readonly tab = input.required<string>();
  readonly title = input.required<string>();
  readonly subtitle = input('');
  readonly icon = input('settings');
  readonly pending = input('');
  protected body() {
    return this.slots.settingsTabs?.[this.tab()] ?? null;
  }
}

/** Version, updates and channel. */
@Component({
  selector: 'app-settings-general',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [HostedTab],
  template: `
    <app-settings-hosted-tab
      tab="general"
      title="General Preferences"
      subtitle="Configure how Nodara behaves."
      icon="settings"
      pending="Update checks and the release channel arrive with the updater."
    >
      <section class="card">
        <p class="sub">Version</p>
        <strong data-testid="app-version">{{ version }}</strong>
      </section>
    </app-settings-hosted-tab>
  `,
  styleUrl: './tab.css',
})
export class GeneralTab {
  protected readonly version = nodaraShell()?.app?.version ?? '1.0.3';
}

/** The sweeper's settings: the clean-ups of this system, with the sweeper's own panel. */
@Component({
  selector: 'app-settings-sweeper',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [SweeperPanel],
  template: `
    <div class="head">
      <h2>Smart Sweeper</h2>
      <p>Free disk space taken by build outputs and dependencies.</p>
    </div>
    @defer {
      <app-sweeper-panel />
    }
  `,
  styleUrl: './tab.css',
})
export class SweeperTab {}

/** Release notes of the running version and before. */
@Component({
  selector: 'app-settings-patch-notes',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [HostedTab],
  template: `
    <app-settings-hosted-tab
      tab="patch-notes"
      title="Patch Notes"
      subtitle="What changed in each version."
      icon="star"
      pending="Release notes arrive with the updater."
    />
  `,
})
export class PatchNotesTab {}

/** The way to the feedback form. */
@Component({
  selector: 'app-settings-feedback',
  changeDetection: ChangeDetectionStrategy.OnPush,
  template: `
    <div class="head">
      <h2>Feedback &amp; Support</h2>
      <p>Help us improve Nodara.</p>
    </div>
    <section class="card">
      <p>We'd love to hear from you!</p>
      <button type="button" class="primary" (click)="modals.showFeedbackModal.set(true)">
        Send Feedback
      </button>
    </section>
  `,
  styleUrl: './tab.css',
})
export class FeedbackTab {
  protected readonly modals = inject(ModalCoordinator);
}
