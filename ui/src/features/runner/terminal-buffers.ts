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
  private timer: ReturnType<typeof setTimeout> | null = null;
  private lastArrival = Number.NEGATIVE_INFINITY;
  private nextId = 1;

  /** The tab ids a flush changed, after the buffers were updated. */
  readonly flushed = new Subject<ReadonlySet<string>>();

  buffer(tabId: string | null): TabBuffer {
    return (tabId && this.tabs().get(tabId)) || EMPTY;
  }

  push(line: ProjectLogLine): void {
    this.queue.push(line);
    const now = Date.now();
    const streaming = now - this.lastArrival < STREAMING_WINDOW_MS;
    this.lastArrival = now;
    if (this.timer === null) {
      this.timer = setTimeout(() => this.flush(), streaming ? STREAMING_FLUSH_MS : IDLE_FLUSH_MS);
    }
  }

  /** Renders everything queued now (also what the timer would have rendered). */
  flush(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    if (this.queue.length === 0) return;
    const queued = this.queue;
    this.queue = [];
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
      const dropped = lines.length - keepNew.length + (all.length - kept.length);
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
    if (!this.tabs().has(tabId)) return;
    const next = new Map(this.tabs());
    next.delete(tabId);
    this.tabs.set(next);
  }

  ngOnDestroy(): void {
    if (this.timer !== null) clearTimeout(this.timer);
  }
}
