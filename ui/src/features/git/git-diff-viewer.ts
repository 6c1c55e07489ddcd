import { ScrollingModule } from '@angular/cdk/scrolling';
import { ChangeDetectionStrategy, Component, computed, inject } from '@angular/core';
import { diffView } from './diff-rows';
import { GitService } from './git.service';

/** Pixel height of one diff row; the virtual scroll relies on every row having it. */
export const DIFF_ROW_PX = 20;
/**
 * Rows kept ready beyond each edge of the box, in pixels: enough for a few wheel notches, while a
 * jump (a drag of the scroll bar) has few rows to fill before the next frame.
 */
const DIFF_BUFFER_PX = { min: 400, max: 800 } as const;
/** Room for the two line-number columns, in characters. */
const GUTTER_CH = 14;

/**
 * The diff of the file last double-clicked in the git panel, one row per line with the old and
 * new line numbers. Lines are shown as text, never as markup; only the rows in sight exist in
 * the page, so a long diff opens as fast as a short one.
 */
@Component({
  selector: 'app-git-diff-viewer',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [ScrollingModule],
  templateUrl: './git-diff-viewer.html',
  styleUrl: './git-diff-viewer.css',
})
export class GitDiffViewerComponent {
  protected readonly git = inject(GitService);
  protected readonly rowPx = DIFF_ROW_PX;
  protected readonly bufferPx = DIFF_BUFFER_PX;
  /** As many rows as one jump replaces, so a jump refills kept rows instead of building new ones. */
  protected readonly rowCacheSize = 200;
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

  protected trackRow(index: number): number {
    return index;
  }
}
