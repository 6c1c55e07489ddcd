import {
  CdkFixedSizeVirtualScroll,
  CdkVirtualForOf,
  CdkVirtualScrollViewport,
} from '@angular/cdk/scrolling';
import {
  ChangeDetectionStrategy,
  Component,
  DestroyRef,
  ElementRef,
  afterNextRender,
  computed,
  inject,
  input,
  signal,
} from '@angular/core';
import { Icon } from '../../shared';
import { Project, ProjectStore } from '../projects';
import { moveId, movedBeyondThreshold, nearestCentre } from './card-drag';
import { ProjectActions } from './project-actions';
import { ProjectCard } from './project-card';

const MIN_CARD_WIDTH = 280;
const GAP = 16;
export const CARD_HEIGHT = 196;

interface Press {
  id: string;
  x: number;
  y: number;
  offsetX: number;
  offsetY: number;
  card: HTMLElement;
  pointerId: number;
}

/**
 * A grid of project cards, drawn a row at a time as it scrolls into view. In a workspace the
 * cards can be dragged: onto another workspace in the sidebar to move, within the grid to reorder.
 */
@Component({
  selector: 'app-project-grid',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [
    CdkVirtualScrollViewport,
    CdkFixedSizeVirtualScroll,
    CdkVirtualForOf,
    ProjectCard,
    Icon,
  ],
  template: `
    <cdk-virtual-scroll-viewport [itemSize]="rowHeight" class="viewport" data-testid="project-grid">
      <div
        *cdkVirtualFor="let row of rows(); trackBy: trackRow"
        class="row"
        [style.grid-template-columns]="'repeat(' + columns() + ', minmax(0, 1fr))'"
        [style.height.px]="rowHeight"
      >
        <!-- By place: a row shows other projects after a search or a scroll, and rewriting its
             cards costs a fraction of building new ones (each card resets its own state). -->
        @for (item of row; track $index) {
          @if (item === null) {
            <button type="button" class="add" data-testid="add-project-tile" (click)="addProject()">
              <app-icon name="plus" [size]="22" />
              <span class="add-title">Add Project</span>
              <span class="add-sub">Create or Import</span>
            </button>
          } @else {
            <app-project-card
              [project]="item"
              [highlighted]="item.id === highlightId()"
              [class.dragging]="item.id === draggingId()"
            />
          }
        }
      </div>
    </cdk-virtual-scroll-viewport>
  `,
  styles: `
    :host {
      display: block;
      height: 100%;
      min-height: 0;
    }
    .viewport {
      height: 100%;
      /* An opaque scroller (the page's own colour) lets Chromium scroll it on the compositor
         instead of repainting the cards on every frame. */
      background: #0b0d12;
    }
    .row {
      display: grid;
      gap: ${GAP}px;
      padding: 0 1.5rem ${GAP}px;
      box-sizing: border-box;
    }
    .add {
      display: flex;
      flex-direction: column;
      align-items: center;
      justify-content: center;
      gap: 0.3rem;
      height: ${CARD_HEIGHT}px;
      border: 1px dashed #3a4255;
      border-radius: 0.75rem;
      background: transparent;
      color: #9aa3b2;
      font: inherit;
      cursor: pointer;
    }
    .add:hover {
      border-color: #9d4edd;
      color: #e5e7eb;
    }
    .add-title {
      font-weight: 600;
    }
    .add-sub {
      font-size: 0.8rem;
    }
    app-project-card {
      height: ${CARD_HEIGHT}px;
    }
    /* In line with the workspace header, which narrows its margins on a phone. */
    @media (max-width: 640px) {
      .row {
        padding: 0 1rem ${GAP}px;
      }
    }
  `,
})
export class ProjectGrid {
  private readonly host = inject<ElementRef<HTMLElement>>(ElementRef).nativeElement;
  private readonly store = inject(ProjectStore);
  private readonly actions = inject(ProjectActions);

  readonly projects = input.required<readonly Project[]>();
  /** The workspace shown: cards can then be reordered within it and moved out of it. */
  readonly workspaceId = input<string | null>(null);
  readonly addTile = input(false);
  readonly highlightId = input<string | null>(null);

  protected readonly rowHeight = CARD_HEIGHT + GAP;
  protected readonly columns = signal(3);
  protected readonly draggingId = signal<string | null>(null);
  private readonly working = signal<string[] | null>(null);

  private readonly shown = computed(() => {
    const list = this.projects();
    const order = this.working();
    if (!order) return list;
    const byId = new Map(list.map((p) => [p.id, p]));
    return order.map((id) => byId.get(id)).filter((p): p is Project => !!p);
  });

  protected readonly rows = computed(() => {
    const items: (Project | null)[] = [...this.shown()];
    if (this.addTile()) items.push(null);
    const cols = this.columns();
    const rows: (Project | null)[][] = [];
    for (let i = 0; i < items.length; i += cols) rows.push(items.slice(i, i + cols));
    return rows;
  });

  private press: Press | null = null;
  private preview: HTMLElement | null = null;
  private suppressClick = false;

  constructor() {
    const observer = new ResizeObserver(([entry]) => {
      const width = entry.contentRect.width - 48;
      this.columns.set(Math.max(1, Math.floor((width + GAP) / (MIN_CARD_WIDTH + GAP))));
    });
    afterNextRender(() => observer.observe(this.host));
    const down = (e: PointerEvent) => this.onDown(e);
    const move = (e: PointerEvent) => this.onMove(e);
    const up = (e: PointerEvent) => this.onUp(e);
    const click = (e: MouseEvent) => {
      if (!this.suppressClick) return;
      this.suppressClick = false;
      e.stopPropagation();
      e.preventDefault();
    };
    this.host.addEventListener('pointerdown', down);
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
    window.addEventListener('pointercancel', up);
    this.host.addEventListener('click', click, true);
    inject(DestroyRef).onDestroy(() => {
      observer.disconnect();
      this.host.removeEventListener('pointerdown', down);
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
      window.removeEventListener('pointercancel', up);
      this.host.removeEventListener('click', click, true);
      this.endDrag();
    });
  }

  protected trackRow = (index: number) => index;

  protected addProject(): void {
    this.actions.newProject();
  }

  private onDown(e: PointerEvent): void {
    if (e.button !== 0 || !this.workspaceId()) return;
    const target = e.target as HTMLElement;
    if (target.closest('button, a, input, select, textarea, .menu')) return;
    const card = target.closest<HTMLElement>('app-project-card');
    const id = card?.getAttribute('data-project-id');
    if (!card || !id) return;
    const rect = card.getBoundingClientRect();
    this.press = {
      id,
      x: e.clientX,
      y: e.clientY,
      offsetX: e.clientX - rect.left,
      offsetY: e.clientY - rect.top,
      card,
      pointerId: e.pointerId,
    };
  }

  private onMove(e: PointerEvent): void {
    const press = this.press;
    if (!press || e.pointerId !== press.pointerId) return;
    if (!this.draggingId()) {
      if (!movedBeyondThreshold(e.clientX - press.x, e.clientY - press.y)) return;
      this.startDrag(press);
    }
    e.preventDefault();
    if (this.preview) {
      this.preview.style.transform = `translate(${e.clientX - press.offsetX}px, ${e.clientY - press.offsetY}px)`;
    }
    const under = document.elementFromPoint(e.clientX, e.clientY) as HTMLElement | null;
    const workspace = under?.closest<HTMLElement>('[data-workspace-id]')?.dataset['workspaceId'];
    if (workspace && workspace !== this.workspaceId()) {
      this.actions.dragHoverWorkspaceId.set(workspace);
      return;
    }
    this.actions.dragHoverWorkspaceId.set(null);
    const cards = Array.from(this.host.querySelectorAll<HTMLElement>('app-project-card'));
    const nearest = nearestCentre(
      cards.map((c) => c.getBoundingClientRect()),
      e.clientX,
      e.clientY,
    );
    const overId = nearest >= 0 ? cards[nearest].getAttribute('data-project-id') : null;
    const order = this.working();
    if (!overId || !order || overId === press.id) return;
    this.working.set(moveId(order, press.id, order.indexOf(overId)));
  }

  private startDrag(press: Press): void {
    this.draggingId.set(press.id);
    this.working.set(this.projects().map((p) => p.id));
    const rect = press.card.getBoundingClientRect();
    const preview = press.card.cloneNode(true) as HTMLElement;
    Object.assign(preview.style, {
      position: 'fixed',
      left: '0',
      top: '0',
      width: `${rect.width}px`,
      height: `${rect.height}px`,
      pointerEvents: 'none',
      zIndex: '200',
      opacity: '0.9',
      transform: `translate(${rect.left}px, ${rect.top}px)`,
    });
    preview.classList.remove('dragging');
    preview.setAttribute('data-testid', 'drag-preview');
    preview.removeAttribute('data-project-id');
    document.body.appendChild(preview);
    this.preview = preview;
  }

  private onUp(e: PointerEvent): void {
    const press = this.press;
    if (!press || e.pointerId !== press.pointerId) return;
    this.press = null;
    const dragged = this.draggingId();
    if (!dragged) return;
    this.suppressClick = true;
    const target = this.actions.dragHoverWorkspaceId();
    const workspaceId = this.workspaceId();
    const from = this.projects().findIndex((p) => p.id === dragged);
    const to = this.working()?.indexOf(dragged) ?? from;
    this.endDrag();
    if (target) this.store.moveProject(dragged, target);
    else if (workspaceId && from >= 0 && to >= 0 && from !== to) {
      this.store.reorderProjects(workspaceId, from, to);
    }
    // A click that follows the release belongs to the drag, not to the card.
    setTimeout(() => (this.suppressClick = false), 0);
  }

  private endDrag(): void {
    this.preview?.remove();
    this.preview = null;
    this.draggingId.set(null);
    this.working.set(null);
    this.actions.dragHoverWorkspaceId.set(null);
  }
}
