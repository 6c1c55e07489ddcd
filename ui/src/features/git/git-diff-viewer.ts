import {
  ChangeDetectionStrategy,
  ChangeDetectorRef,
  Component,
  ElementRef,
  computed,
  effect,
  inject,
  linkedSignal,
  untracked,
  viewChild,
} from '@angular/core';
import { diffView } from './diff-rows';
import { GitService } from './git.service';
import { type RowWindow, rowWindow } from './row-window';

/** Pixel height of one diff row; the row list relies on every row having it. */
export const DIFF_ROW_PX = 20;
/**
 * Rows drawn beyond each edge of the box: a few wheel notches go by without rewriting any row,
 * while a jump has few rows to fill.
 */
const DIFF_MARGIN_ROWS = { min: 20, max: 40 } as const;
/** Rows drawn before the box has been measured: more than a tall window shows. */
const FIRST_WINDOW_ROWS = 100;
/** Room for the two line-number columns, in characters. */
const GUTTER_CH = 14;

/**
 * The diff of the file last double-clicked in the git panel, one row per line with the old and
 * new line numbers. Lines are shown as text, never as markup; only the rows in sight (and a
 * margin) exist in the page, so a long diff opens as fast as a short one.
 *
 * The rows follow the scroll offset inside the scroll event itself. The web view paints the
 * frame right after dispatching that event; rows drawn on a later frame (as a virtual-scroll
 * list that waits for the next animation frame does) leave that frame blank below the rows
 * drawn for the old offset, which is what a fast drag or a jump through a long diff showed.
 */
@Component({
  selector: 'app-git-diff-viewer',
  changeDetection: ChangeDetectionStrategy.OnPush,
  templateUrl: './git-diff-viewer.html',
  styleUrl: './git-diff-viewer.css',
})
export class GitDiffViewerComponent {
  protected readonly git = inject(GitService);
  private readonly changes = inject(ChangeDetectorRef);
  protected readonly rowPx = DIFF_ROW_PX;
  protected readonly view = computed(() => diffView(this.git.currentDiffContent()));
  protected readonly rows = computed(() => {
    const v = this.view();
    return v.state === 'rows' ? v.rows : [];
  });
  /** Every row is as wide as the longest, so the box scrolls sideways as one piece. */
  protected readonly rowWidth = computed(() => {
    let longest = 0;
    for (const row of this.rows()) longest = Math.max(longest, row.text.length);
    return `calc(${longest + GUTTER_CH}ch + 2rem)`;
  });
  /** The rows drawn; a new diff starts at its top. */
  protected readonly window = linkedSignal<RowWindow>(() => ({
    start: 0,
    end: Math.min(this.rows().length, FIRST_WINDOW_ROWS),
  }));
  protected readonly shown = computed(() => {
    const { start, end } = this.window();
    return this.rows().slice(start, end);
  });
  private readonly box = viewChild<ElementRef<HTMLElement>>('box');

  constructor() {
    effect((onCleanup) => {
      const box = this.box()?.nativeElement;
      if (!box) return;
      const follow = () => this.follow(box);
      box.addEventListener('scroll', follow, { passive: true });
      // Also when the box is laid out the first time and whenever its height changes.
      const resized = new ResizeObserver(follow);
      resized.observe(box);
      onCleanup(() => {
        box.removeEventListener('scroll', follow);
        resized.disconnect();
      });
    });
    // A new diff is shown from its top; the box stays the same element from one diff to the next.
    effect(() => {
      this.rows();
      const box = untracked(this.box)?.nativeElement;
      if (box) box.scrollTop = 0;
    });
  }

  /** Draws the rows in sight now, before the frame for this scroll offset is painted. */
  private follow(box: HTMLElement): void {
    const current = this.window();
    const next = rowWindow(current, {
      scrollTop: box.scrollTop,
      viewportPx: box.clientHeight,
      rowPx: DIFF_ROW_PX,
      total: this.rows().length,
      minMargin: DIFF_MARGIN_ROWS.min,
      maxMargin: DIFF_MARGIN_ROWS.max,
    });
    if (next === current) return;
    this.window.set(next);
    this.changes.detectChanges();
  }
}
