import { ChangeDetectionStrategy, Component, OnInit, inject } from '@angular/core';
import { PatchNotesBody } from './patch-notes-body';
import { UpdateService } from './update.service';
import { WhatsNewService } from './whats-new.service';

/**
 * The body of the settings view's patch-notes tab (the view shows its heading); opening it marks
 * the running version as seen.
 */
@Component({
  selector: 'app-patch-notes-view',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [PatchNotesBody],
  template: `
    <p class="current">
      Current App: <span>v{{ updates.currentVersion() }}</span>
    </p>
    <!-- The notes' Markdown renderer is a chunk of its own, fetched when the tab opens. -->
    @defer (on immediate) {
      <app-patch-notes-body />
    } @placeholder {
      <p class="loading">Loading field dispatches...</p>
    }
  `,
  styles: `
    .loading {
      color: #9ca3af;
      text-align: center;
      padding: 2rem;
    }
    :host {
      display: grid;
      gap: 1rem;
      max-width: 56rem;
    }
    .current {
      margin: 0;
      color: #9ca3af;
      font-size: 0.875rem;
    }
    .current span {
      font-family: var(--font-mono);
      color: #e5e7eb;
    }
  `,
})
export class PatchNotesView implements OnInit {
  protected readonly updates = inject(UpdateService);
  private readonly notes = inject(WhatsNewService);

  ngOnInit(): void {
    void this.notes.loadReleases();
    this.notes.markSeen(this.updates.currentVersion());
  }
}
