import { Injectable, OnDestroy, signal } from '@angular/core';
import { Subject } from 'rxjs';
import { ProjectLogLine, SWEEPER_TAB_ID } from '../projects';
import { RenderedLine, renderLine } from './terminal-format';

/** Lines kept per tab; older ones are dropped and counted. */
export const TAB_LINE_LIMIT = 2000;
/** Flush delay when the output was idle: a single line shows up at once. */
export const IDLE_FLUSH_MS = 100;
/** Flush delay while output streams, so a flood re-renders at most once a second. */
export const STREAMING_FLUSH_MS = 1000;
/** Queue length at which lines that can no longer be shown are dropped before the flush. */
export const QUEUE_COMPACT_AT = 4 * TAB_LINE_LIMIT;
/** Output counts as streaming when the previous line arrived within this time. */
export const STREAMING_WINDOW_MS = 2000;

export interface TabBuffer {
  lines: readonly RenderedLine[];
  /** Lines that arrived for this tab but were dropped to keep it within the limit. */
  trimmed: number;
}

const EMPTY: TabBuffer = { lines: [], trimmed: 0 };

/**
 * The terminal's per-tab line buffers. Lines are queued as they arrive and rendered in batches,
 * so a program that floods its output costs one re-render per flush, not one per line.
 */
@Injectable({ providedIn: 'root' })
export class TerminalBuffers implements OnDestroy {
  private readonly tabs = signal<ReadonlyMap<string, TabBuffer>>(new Map());
  private queue: ProjectLogLine[] = [];
  /** Lines dropped from the queue before their flush, by tab. */
  private queuedTrimmed = new Map<string, number>();
  private timer: ReturnType<typeof setTimeout> | null = null;
  private lastArrival = Number.NEGATIVE_INFINITY;
  private nextId = 1;

  /** The tab ids a flush changed, after the buffers were updated. */
  readonly flushed = new Subject<ReadonlySet<string>>();

  /** Lines waiting for the next flush. */
  get queued(): number {
    return this.queue.length;
  }

  buffer(tabId: string | null): TabBuffer {
    return (tabId && this.tabs().get(tabId)) || EMPTY;
  }

  push(line: ProjectLogLine): void {
    this.queue.push(line);
    // A page too busy to flush on time must not hold a whole flood in memory.
    if (this.queue.length > QUEUE_COMPACT_AT) this.compactQueue();
    const now = Date.now();
    const streaming = now - this.lastArrival < STREAMING_WINDOW_MS;
    this.lastArrival = now;
    if (this.timer === null) {
      this.timer = setTimeout(() => this.flush(), streaming ? STREAMING_FLUSH_MS : IDLE_FLUSH_MS);
    }
  }

  /**
   * Drops the queued lines that could never survive a flush (all but each tab's newest
   * `TAB_LINE_LIMIT`), counting them as trimmed.
   */
  private compactQueue(): void {
    const seen = new Map<string, number>();
    const kept: ProjectLogLine[] = [];
    for (let i = this.queue.length - 1; i >= 0; i--) {
      const line = this.queue[i];
      const tab = line.projectId || SWEEPER_TAB_ID;
      const n = seen.get(tab) ?? 0;
      if (n < TAB_LINE_LIMIT) kept.push(line);
      else this.queuedTrimmed.set(tab, (this.queuedTrimmed.get(tab) ?? 0) + 1);
      seen.set(tab, n + 1);
    }
    this.queue = kept.reverse();
  }

  /** Renders everything queued now (also what the timer would have rendered). */
  flush(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    if (this.queue.length === 0) return;
    const queued = this.queue;
    const queuedTrimmed = this.queuedTrimmed;
    this.queue = [];
    this.queuedTrimmed = new Map();
    const byTab = new Map<string, ProjectLogLine[]>();
    for (const line of queued) {
      const tab = line.projectId || SWEEPER_TAB_ID;
      let list = byTab.get(tab);
      if (!list) byTab.set(tab, (list = []));
      list.push(line);
    }
    const next = new Map(this.tabs());
    for (const [tab, lines] of byTab) {
      const before = next.get(tab) ?? EMPTY;
      // Only the lines that can survive the limit are rendered at all.
      const keepNew = lines.slice(-TAB_LINE_LIMIT);
      const rendered = keepNew.map((l) => renderLine(l, this.nextId++));
      const all = before.lines.concat(rendered);
      const kept = all.length > TAB_LINE_LIMIT ? all.slice(-TAB_LINE_LIMIT) : all;
      const dropped =
        lines.length - keepNew.length + (all.length - kept.length) + (queuedTrimmed.get(tab) ?? 0);
      next.set(tab, { lines: kept, trimmed: before.trimmed + dropped });
    }
    this.tabs.set(next);
    this.flushed.next(new Set(byTab.keys()));
  }

  /** Empties a tab's lines (the tab stays open). */
  clear(tabId: string): void {
    this.flush();
    const next = new Map(this.tabs());
    next.set(tabId, EMPTY);
    this.tabs.set(next);
  }

  /** Forgets a closed tab, including lines still queued for it. */
  drop(tabId: string): void {
    this.queue = this.queue.filter((l) => (l.projectId || SWEEPER_TAB_ID) !== tabId);
    this.queuedTrimmed.delete(tabId);
    if (!this.tabs().has(tabId)) return;
    const next = new Map(this.tabs());
    next.delete(tabId);
    this.tabs.set(next);
  }

  ngOnDestroy(): void {
    if (this.timer !== null) clearTimeout(this.timer);
  }
}
