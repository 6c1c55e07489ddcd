import { TestBed } from '@angular/core/testing';
import { ProjectLogLine, SWEEPER_TAB_ID } from '../projects';
import {
  IDLE_FLUSH_MS,
  QUEUE_COMPACT_AT,
  STREAMING_FLUSH_MS,
  TAB_LINE_LIMIT,
  TerminalBuffers,
} from './terminal-buffers';

const line = (text: string, projectId = 'p1', type: ProjectLogLine['type'] = 'stdout') => ({
  projectId,
  text,
  type,
  timestamp: Date.now(),
});

describe('TerminalBuffers', () => {
  let buffers: TerminalBuffers;
  let flushes: string[][];

  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date('2026-12-17T10:00:00Z'));
    buffers = TestBed.inject(TerminalBuffers);
    flushes = [];
    buffers.flushed.subscribe((tabs) => flushes.push([...tabs]));
  });
  afterEach(() => vi.useRealTimers());

  const texts = (tab = 'p1') => buffers.buffer(tab).lines.map((l) => l.plain);

  it('shows a line after idle output within the short delay, in one flush', () => {
    buffers.push(line('a'));
    vi.advanceTimersByTime(IDLE_FLUSH_MS - 1);
    expect(texts()).toEqual([]);
    buffers.push(line('b'));
    vi.advanceTimersByTime(1);
    expect(texts()).toEqual(['a', 'b']);
    expect(flushes).toEqual([['p1']]);
  });

  it('waits the long delay while output streams, then renders the whole batch at once', () => {
    buffers.push(line('first'));
    vi.advanceTimersByTime(IDLE_FLUSH_MS);
    expect(flushes.length).toBe(1);
    // The previous line arrived 100 ms ago: output is streaming.
    for (let i = 0; i < 50; i++) buffers.push(line(`x${i}`));
    vi.advanceTimersByTime(STREAMING_FLUSH_MS - 1);
    expect(texts().length).toBe(1);
    vi.advanceTimersByTime(1);
    expect(texts().length).toBe(51);
    expect(flushes.length).toBe(2);
    // After two quiet seconds the next line is idle output again.
    vi.advanceTimersByTime(2000);
    buffers.push(line('later'));
    vi.advanceTimersByTime(IDLE_FLUSH_MS);
    expect(texts().at(-1)).toBe('later');
  });

  it('keeps the newest lines of each tab within the limit and counts what it dropped', () => {
    for (let i = 0; i < 3000; i++) buffers.push(line(`l${i}`));
    buffers.push(line('other tab', 'p2'));
    buffers.flush();
    const kept = buffers.buffer('p1');
    expect(kept.lines.length).toBe(TAB_LINE_LIMIT);
    expect(kept.lines[0].plain).toBe('l1000');
    expect(kept.lines.at(-1)!.plain).toBe('l2999');
    expect(kept.trimmed).toBe(1000);
    expect(texts('p2')).toEqual(['other tab']);
    // Later batches push the oldest out too.
    for (let i = 0; i < 10; i++) buffers.push(line(`m${i}`));
    buffers.flush();
    expect(buffers.buffer('p1').lines.length).toBe(TAB_LINE_LIMIT);
    expect(buffers.buffer('p1').lines[0].plain).toBe('l1010');
    expect(buffers.buffer('p1').trimmed + TAB_LINE_LIMIT).toBe(3010);
    const ids = buffers.buffer('p1').lines.map((l) => l.id);
    expect(new Set(ids).size).toBe(ids.length);
  });

  it('holds at most a bounded queue while no flush runs, and still accounts for every line', () => {
    for (let i = 0; i < 50_000; i++) {
      buffers.push(line(`a${i}`));
      if (i % 10 === 0) buffers.push(line(`b${i}`, 'p2'));
      expect(buffers.queued).toBeLessThanOrEqual(QUEUE_COMPACT_AT + 1);
    }
    buffers.flush();
    const a = buffers.buffer('p1');
    const b = buffers.buffer('p2');
    expect(a.lines.length + a.trimmed).toBe(50_000);
    expect(b.lines.length + b.trimmed).toBe(5_000);
    expect(a.lines.at(-1)!.plain).toBe('a49999');
    expect(a.lines[0].plain).toBe(`a${50_000 - TAB_LINE_LIMIT}`);
    expect(b.lines.at(-1)!.plain).toBe('b49990');
  });

  it('sends lines without a tab to the sweeper tab, clears and drops tabs', () => {
    buffers.push(line('sweeping', ''));
    buffers.push(line('queued for p1'));
    buffers.flush();
    expect(texts(SWEEPER_TAB_ID)).toEqual(['sweeping']);
    buffers.clear('p1');
    expect(texts()).toEqual([]);
    buffers.push(line('after clear'));
    buffers.drop('p1');
    vi.advanceTimersByTime(STREAMING_FLUSH_MS);
    expect(texts()).toEqual([]);
    expect(texts(SWEEPER_TAB_ID)).toEqual(['sweeping']);
  });
});
