import {
  ChangeDetectionStrategy,
  Component,
  DestroyRef,
  ElementRef,
  afterNextRender,
  computed,
  inject,
  signal,
  viewChild,
} from '@angular/core';
import { Icon } from '../../shared';
import { ProjectStore } from '../projects';
import { ProjectGrid } from './project-grid';
import { distinctStacks, searchProjects } from './project-search';

const FOCUS_DELAY_MS = 100;

/** Every project of every workspace, found by name, stack, description, path or URL. */
@Component({
  selector: 'app-search-view',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [Icon, ProjectGrid],
  template: `
    <div class="top">
      <div class="field">
        <app-icon name="search" [size]="18" />
        <input
          #input
          type="search"
          data-testid="project-search"
          placeholder="Search projects by name, stack, description or URL..."
          [value]="query()"
          (input)="query.set(input.value)"
        />
      </div>
      <div class="chips">
        @for (stack of stacks(); track stack) {
          <button
            type="button"
            class="chip"
            [class.on]="selectedStack() === stack"
            (click)="toggleStack(stack)"
          >
            {{ stack }}
          </button>
        }
      </div>
    </div>
    @if (results().length) {
      <app-project-grid class="grid" [projects]="results()" />
    } @else {
      <div class="empty" data-testid="search-empty">
        <app-icon name="search" [size]="32" />
        <h3>No projects found</h3>
        <p>We could not find any projects matching your search criteria.</p>
      </div>
    }
  `,
  styles: `
    :host {
      display: flex;
      flex-direction: column;
      height: 100%;
      min-height: 0;
    }
    .top {
      padding: 1.25rem 1.5rem 1rem;
    }
    .field {
      display: flex;
      align-items: center;
      gap: 0.6rem;
      padding: 0 0.8rem;
      border: 1px solid #2f3645;
      border-radius: 0.6rem;
      background: #0f1219;
      color: #8b93a3;
    }
    input {
      flex: 1;
      min-width: 0;
      padding: 0.7rem 0;
      border: none;
      outline: none;
      background: none;
      color: #e5e7eb;
      font: inherit;
    }
    .chips {
      display: flex;
      flex-wrap: wrap;
      gap: 0.4rem;
      margin-top: 0.7rem;
    }
    .chip {
      font: inherit;
      font-size: 0.78rem;
      padding: 0.2rem 0.7rem;
      border-radius: 999px;
      border: 1px solid #2f3645;
      background: #1a1f2b;
      color: #b6bdcb;
      cursor: pointer;
    }
    .chip.on {
      border-color: #9d4edd;
      background: #241a3a;
      color: #e5e7eb;
    }
    .grid {
      flex: 1;
      min-height: 0;
    }
    .empty {
      display: flex;
      flex-direction: column;
      align-items: center;
      gap: 0.3rem;
      padding: 3rem 1.5rem;
      color: #9aa3b2;
      text-align: center;
    }
    .empty h3 {
      margin: 0.4rem 0 0;
      color: #e5e7eb;
    }
  `,
})
export class SearchView {
  private readonly store = inject(ProjectStore);
  private readonly input = viewChild.required<ElementRef<HTMLInputElement>>('input');

  protected readonly query = signal('');
  protected readonly selectedStack = signal<string | null>(null);
  protected readonly stacks = computed(() => distinctStacks(this.store.projects()));
  protected readonly results = computed(() =>
    searchProjects(this.store.projects(), this.query(), this.selectedStack()),
  );

  constructor() {
    let timer: ReturnType<typeof setTimeout> | undefined;
    afterNextRender(() => {
      timer = setTimeout(() => this.input().nativeElement.focus(), FOCUS_DELAY_MS);
    });
    inject(DestroyRef).onDestroy(() => clearTimeout(timer));
  }

  protected toggleStack(stack: string): void {
    this.selectedStack.update((s) => (s === stack ? null : stack));
    this.input().nativeElement.focus();
  }
}
