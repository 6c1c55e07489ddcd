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
    <app-patch-notes-body />
  `,
  styles: `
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
