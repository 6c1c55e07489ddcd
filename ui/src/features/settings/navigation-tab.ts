import { CdkDrag, CdkDragDrop, CdkDragHandle, CdkDropList } from '@angular/cdk/drag-drop';
import {
  ChangeDetectionStrategy,
  Component,
  DestroyRef,
  ElementRef,
  computed,
  inject,
  signal,
} from '@angular/core';
import { Icon } from '../../shared';
import { NavigationService } from '../shell';

interface Capturing {
  kind: 'item' | 'action';
  id: string;
}

/** Which navigation items show, in what order, and every shortcut. */
@Component({
  selector: 'app-settings-navigation',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [Icon, CdkDropList, CdkDrag, CdkDragHandle],
  templateUrl: './navigation-tab.html',
  styleUrls: ['./tab.css', './navigation-tab.css'],
})
export class NavigationTab {
  protected readonly nav = inject(NavigationService);
  private readonly host = inject(ElementRef).nativeElement as HTMLElement;
  protected readonly capturing = signal<Capturing | null>(null);
  /** In edit mode hidden items are listed too and rows can be dragged. */
  protected readonly shown = computed(() =>
    this.nav.editMode() ? this.nav.offeredItems() : this.nav.visibleItems(),
  );

  constructor() {
    const onClick = (e: MouseEvent) => {
      const area = this.host.querySelector('.nav-area');
      if (this.nav.editMode() && area && !area.contains(e.target as Node))
        this.nav.editMode.set(false);
    };
    document.addEventListener('click', onClick, true);
    const destroy = inject(DestroyRef);
    destroy.onDestroy(() => {
      document.removeEventListener('click', onClick, true);
      this.nav.editMode.set(false);
    });
  }

  drop(e: CdkDragDrop<unknown>): void {
    // Indices are over the list as shown; in edit mode that is every offered item.
    const shown = this.shown();
    const from = this.nav.items().findIndex((i) => i.id === shown[e.previousIndex]?.id);
    const to = this.nav.items().findIndex((i) => i.id === shown[e.currentIndex]?.id);
    if (from >= 0 && to >= 0) this.nav.reorder(from, to);
  }

  startCapture(kind: 'item' | 'action', id: string): void {
    this.capturing.set({ kind, id });
  }

  onCaptureKey(e: KeyboardEvent): void {
    const target = this.capturing();
    if (!target) return;
    if (e.key === 'Escape') {
      this.capturing.set(null);
      return;
    }
    e.preventDefault();
    e.stopPropagation();
    const result = this.nav.capture(target.kind, target.id, e);
    if (result !== 'ignored') this.capturing.set(null);
  }

  isCapturing(kind: 'item' | 'action', id: string): boolean {
    const c = this.capturing();
    return !!c && c.kind === kind && c.id === id;
  }
}
