/**
 * Which rows of a long list of fixed-height rows are drawn: the rows in sight plus a margin on
 * each side. The window stays put while it holds the rows in sight and at least `minMargin`
 * rows beyond them (as far as the list goes), so a short scroll rewrites nothing; otherwise it
 * moves to the rows in sight with `maxMargin` rows on each side. The smaller margin is there for
 * a web view that scrolls on its compositor before the page hears of it (GPU compositing on):
 * what comes into sight then was drawn already.
 */

/** Rows `start` (inclusive) to `end` (exclusive). */
export interface RowWindow {
  start: number;
  end: number;
}

export interface RowWindowInput {
  /** The scroll box's offset and height, in pixels. */
  scrollTop: number;
  viewportPx: number;
  rowPx: number;
  /** Rows in the list. */
  total: number;
  /** Rows kept beyond each edge of the box, at least and when the window moves. */
  minMargin: number;
  maxMargin: number;
}

export function rowWindow(current: RowWindow, input: RowWindowInput): RowWindow {
  const { scrollTop, viewportPx, rowPx, total, minMargin, maxMargin } = input;
  const first = Math.min(total, Math.max(0, Math.floor(scrollTop / rowPx)));
  const last = Math.min(total, Math.max(first, Math.ceil((scrollTop + viewportPx) / rowPx)));
  const holds =
    current.start <= Math.max(0, first - minMargin) &&
    Math.min(total, last + minMargin) <= current.end &&
    current.end <= total;
  if (holds) return current;
  return { start: Math.max(0, first - maxMargin), end: Math.min(total, last + maxMargin) };
}
