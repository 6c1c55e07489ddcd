import { NgComponentOutlet } from '@angular/common';
import {
  ChangeDetectionStrategy,
  Component,
  Type,
  afterRenderEffect,
  computed,
  effect,
  inject,
  input,
  signal,
} from '@angular/core';
import { VIEW_TABLE, viewFor } from './view-table';

const loaded = new Map<string, Type<unknown>>();

/** Shows the active view; a deferred view loads on first display behind its placeholder. */
@Component({
  selector: 'app-view-host',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [NgComponentOutlet],
  template: `
    @if (component(); as c) {
      <div class="view" data-testid="view" [attr.data-view]="entry()?.id">
        <ng-container *ngComponentOutlet="c" />
      </div>
    } @else if (failed()) {
      <div class="loading" role="alert">This view could not be loaded. {{ failed() }}</div>
    } @else {
      <div class="loading" data-testid="view-loading">
        <span class="spinner" aria-hidden="true"></span>
        <span>{{ entry()?.placeholder }}</span>
      </div>
    }
  `,
  styles: `
    :host {
      display: block;
      height: 100%;
      min-height: 0;
    }
    .view {
      height: 100%;
      min-height: 0;
    }
    .loading {
      height: 100%;
      display: flex;
      align-items: center;
      justify-content: center;
      gap: 0.75rem;
      color: #9aa3b2;
    }
    .spinner {
      width: 1.25rem;
      height: 1.25rem;
      border-radius: 50%;
      border: 2px solid #2f3645;
      border-top-color: #9d4edd;
      animation: spin 0.8s linear infinite;
    }
    @keyframes spin {
      to {
        transform: rotate(360deg);
      }
    }
  `,
})
export class ViewHost {
  private readonly table = inject(VIEW_TABLE);
  readonly view = input.required<string>();

  protected readonly entry = computed(() => viewFor(this.table, this.view()));
  private readonly loadedNow = signal(0);
  protected readonly failed = signal<string | null>(null);
  protected readonly component = computed(() => {
    this.loadedNow();
    const entry = this.entry();
    return entry?.component ?? (entry ? (loaded.get(entry.id) ?? null) : null);
  });

  constructor() {
    effect(() => {
      const entry = this.entry();
      this.failed.set(null);
      if (!entry?.load || loaded.has(entry.id)) return;
      entry
        .load()
        .then((c) => {
          loaded.set(entry.id, c);
          this.loadedNow.update((n) => n + 1);
        })
        .catch((e) => this.failed.set(e instanceof Error ? e.message : String(e)));
    });
    // Lets benchmarks time a view switch to the new view's first paint.
    afterRenderEffect(() => {
      const id = this.component() ? this.entry()?.id : null;
      if (id && typeof performance !== 'undefined') performance.mark(`nodara:view:${id}`);
    });
  }
}
