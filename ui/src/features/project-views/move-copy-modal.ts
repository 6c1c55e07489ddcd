import { ChangeDetectionStrategy, Component, computed, inject } from '@angular/core';
import { Icon, workspaceColor, workspaceIcon } from '../../shared';
import { ProjectActions } from './project-actions';

/** "Move Project" / "Copy Project": pick the destination workspace. */
@Component({
  selector: 'app-move-copy-modal',
  changeDetection: ChangeDetectionStrategy.OnPush,
  host: { '(document:keydown.escape)': 'cancel()' },
  imports: [Icon],
  template: `
    <div class="backdrop" (click)="cancel()" aria-hidden="true"></div>
    @if (actions.moveCopy(); as request) {
      <div
        class="dialog"
        role="dialog"
        aria-modal="true"
        data-testid="move-copy-modal"
        [attr.aria-label]="title()"
      >
        <header>
          <div>
            <h2>{{ title() }}</h2>
            <p>Select a destination workspace.</p>
          </div>
          <button type="button" class="icon-only" aria-label="Close" (click)="cancel()">
            <app-icon name="x" [size]="18" />
          </button>
        </header>
        <div class="body list">
          @for (w of destinations(); track w.id) {
            <button
              type="button"
              data-testid="destination"
              [attr.data-destination-id]="w.id"
              (click)="actions.applyMoveCopy(w.id)"
            >
              <app-icon [name]="icon(w.icon)" [size]="16" [style.color]="color(w.color)" />
              {{ w.name }}
            </button>
          } @empty {
            <p class="muted">There is no other workspace.</p>
          }
        </div>
        <footer>
          <button type="button" (click)="cancel()">Cancel</button>
        </footer>
      </div>
    }
  `,
  styleUrl: './modal.css',
  styles: `
    header > div {
      flex: 1;
      min-width: 0;
    }
  `,
})
export class MoveCopyModal {
  protected readonly actions = inject(ProjectActions);
  protected readonly title = computed(() =>
    this.actions.moveCopy()?.mode === 'copy' ? 'Copy Project' : 'Move Project',
  );
  protected readonly destinations = computed(() => {
    const request = this.actions.moveCopy();
    return request ? this.actions.destinationsFor(request.projectId) : [];
  });
  protected readonly icon = workspaceIcon;
  protected readonly color = workspaceColor;

  protected cancel(): void {
    this.actions.moveCopy.set(null);
  }
}
