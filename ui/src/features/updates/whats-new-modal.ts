import { ChangeDetectionStrategy, Component, OnInit, inject, input } from '@angular/core';
import { PatchNotesBody } from './patch-notes-body';
import { WhatsNewService } from './whats-new.service';

/** The release notes as a dialog; dismissing it marks the running version as seen. */
@Component({
  selector: 'app-whats-new-modal',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [PatchNotesBody],
  host: { '(document:keydown.escape)': 'dismiss()' },
  template: `
    <div class="backdrop" (click)="dismiss()" aria-hidden="true"></div>
    <div
      class="dialog"
      role="dialog"
      aria-modal="true"
      aria-labelledby="whats-new-title"
      data-testid="whats-new"
    >
      <header>
        <div>
          <h1 id="whats-new-title">
            Nodara Patch Notes <span class="tag"> Field Dispatches </span>
          </h1>
          <p>Fresh from the engineering trench. Authentic thoughts, zero corporate jargon.</p>
        </div>
        <button type="button" class="close-icon" aria-label="Close" (click)="dismiss()">✕</button>
      </header>
      <div class="body">
        <!-- The notes' Markdown renderer is a chunk of its own, fetched when the dialog opens. -->
        @defer (on immediate) {
          <app-patch-notes-body />
        } @placeholder {
          <p class="loading">Loading field dispatches...</p>
        }
      </div>
      <footer>
        @if (notes.missedVersions().length) {
          <span class="missed">
            You jumped versions! Browse the timeline to catch up on what changed.
          </span>
        } @else {
          <span>Nodara Desktop Studio • Crafted for flow state</span>
        }
        <button type="button" class="primary" (click)="dismiss()">Close &amp; Let's Code!</button>
      </footer>
    </div>
  `,
  styles: `
    .loading {
      color: #9ca3af;
      text-align: center;
      padding: 2rem;
    }
    :host {
      position: fixed;
      inset: 0;
      z-index: 900;
      display: grid;
      place-items: center;
      padding: 1rem;
    }
    .backdrop {
      position: absolute;
      inset: 0;
      background: rgb(0 0 0 / 0.65);
    }
    .dialog {
      position: relative;
      width: min(56rem, 100%);
      max-height: calc(100dvh - 2rem);
      display: flex;
      flex-direction: column;
      background: #0b0f17;
      border: 1px solid #312e81;
      border-radius: 0.9rem;
      box-shadow: 0 20px 60px rgb(0 0 0 / 0.5);
    }
    header,
    footer {
      display: flex;
      align-items: center;
      justify-content: space-between;
      gap: 1rem;
      padding: 1rem 1.25rem;
    }
    header {
      border-bottom: 1px solid #1f2937;
    }
    footer {
      border-top: 1px solid #1f2937;
      color: #9ca3af;
      font-size: 0.85rem;
    }
    h1 {
      margin: 0;
      font-size: 1.2rem;
    }
    header p {
      margin: 0.25rem 0 0;
      color: #9ca3af;
      font-size: 0.85rem;
    }
    .tag {
      font-size: 0.7rem;
      text-transform: uppercase;
      letter-spacing: 0.08em;
      color: #c4b5fd;
      background: #2e1065;
      border-radius: 999px;
      padding: 0.1rem 0.5rem;
      vertical-align: middle;
    }
    .close-icon {
      background: none;
      border: 0;
      color: #9ca3af;
      font-size: 1.1rem;
      cursor: pointer;
    }
    .body {
      overflow: auto;
      padding: 1rem 1.25rem;
    }
    .missed {
      color: #fbbf24;
    }
    .primary {
      background: #7c3aed;
      color: #fff;
      border: 0;
      border-radius: 0.5rem;
      padding: 0.5rem 1rem;
      font: inherit;
      font-weight: 600;
      cursor: pointer;
      white-space: nowrap;
    }
  `,
})
export class WhatsNewModal implements OnInit {
  protected readonly notes = inject(WhatsNewService);
  /** The release to show on arrival. */
  readonly targetVersion = input<string | null>(null);
  /** The running version, recorded as seen when the dialog is dismissed. */
  readonly runningVersion = input<string | null>(null);

  ngOnInit(): void {
    const target = this.targetVersion();
    if (target) this.notes.selectVersion(target);
    void this.notes.loadReleases();
  }

  protected dismiss(): void {
    this.notes.close(true, this.runningVersion() ?? undefined);
  }
}
