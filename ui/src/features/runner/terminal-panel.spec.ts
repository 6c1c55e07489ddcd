import { signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { NativeService } from '../../core/native/native.service';
import { ProjectStore, SWEEPER_TAB_ID, TerminalPanelState } from '../projects';
import { ProjectRunnerService } from './project-runner.service';
import { TaskRunner } from './task-runner.service';
import { TerminalBuffers } from './terminal-buffers';
import { HEADER_DOUBLE_CLICK_MS, TerminalPanel } from './terminal-panel';

describe('TerminalPanel', () => {
  let store: {
    openTerminalIds: ReturnType<typeof signal<string[]>>;
    activeTerminalTabId: ReturnType<typeof signal<string | null>>;
    terminalPanelState: ReturnType<typeof signal<TerminalPanelState>>;
    terminalTabLabels: ReturnType<typeof signal<Record<string, string>>>;
    get(id: string): { name: string } | undefined;
    setActiveTerminalTab(id: string | null): void;
    closeTerminalTab(id: string): void;
  };
  let killed: string[];
  let stoppedTasks: string[];
  let el: HTMLElement;
  let buffers: TerminalBuffers;

  beforeEach(() => {
    vi.useFakeTimers();
    // The test DOM does not lay out, so it has no scrolling of its own.
    Element.prototype.scrollIntoView ??= () => undefined;
    Element.prototype.scrollTo ??= () => undefined;
    killed = [];
    stoppedTasks = [];
    store = {
      openTerminalIds: signal(['p1', SWEEPER_TAB_ID]),
      activeTerminalTabId: signal<string | null>('p1'),
      terminalPanelState: signal<TerminalPanelState>('normal'),
      terminalTabLabels: signal({}),
      get: (id) => (id === 'p1' ? { name: 'Shop' } : undefined),
      setActiveTerminalTab: (id) => store.activeTerminalTabId.set(id),
      closeTerminalTab: (id) => {
        store.openTerminalIds.update((ids) => ids.filter((x) => x !== id));
        if (store.activeTerminalTabId() === id)
          store.activeTerminalTabId.set(store.openTerminalIds()[0] ?? null);
      },
    };
    TestBed.configureTestingModule({
      providers: [
        { provide: ProjectStore, useValue: store },
        { provide: NativeService, useValue: { openUrlInBrowser: async () => undefined } },
        {
          provide: ProjectRunnerService,
          useValue: {
            runningIds: signal(new Set(['p1'])),
            killProject: async (id: string) => (killed.push(id), true),
          },
        },
        {
          provide: TaskRunner,
          useValue: {
            taskStatuses: signal({ task_p1_t1: 'running' }),
            isRunning: (id: string) => id === 'task_p1_t1',
            stopTask: async (id: string) => void stoppedTasks.push(id),
          },
        },
      ],
    });
    buffers = TestBed.inject(TerminalBuffers);
    const fixture = TestBed.createComponent(TerminalPanel);
    el = fixture.nativeElement;
    TestBed.tick();
  });
  afterEach(() => vi.useRealTimers());

  const render = async () => {
    await vi.advanceTimersByTimeAsync(0);
    TestBed.tick();
  };
  const header = () => el.querySelector('[data-testid="terminal-header"]') as HTMLElement;

  it('labels tabs, marks the running project and shows the waiting text', async () => {
    await render();
    const tabs = [...el.querySelectorAll('.tab')];
    expect(tabs.map((t) => t.querySelector('.tab-label')!.textContent!.trim())).toEqual([
      'Shop',
      '🧹 Sweeper',
    ]);
    expect(tabs[0].querySelector('.running')).not.toBeNull();
    expect(tabs[1].querySelector('.running')).toBeNull();
    expect(el.textContent).toContain('Waiting for output...');
  });

  it('a single header click minimises after a moment; a double click maximises', async () => {
    header().click();
    await render();
    expect(store.terminalPanelState()).toBe('normal');
    await vi.advanceTimersByTimeAsync(HEADER_DOUBLE_CLICK_MS);
    expect(store.terminalPanelState()).toBe('minimized');
    header().click();
    await vi.advanceTimersByTimeAsync(HEADER_DOUBLE_CLICK_MS);
    expect(store.terminalPanelState()).toBe('normal');
    header().click();
    await vi.advanceTimersByTimeAsync(HEADER_DOUBLE_CLICK_MS - 10);
    header().click();
    await vi.advanceTimersByTimeAsync(HEADER_DOUBLE_CLICK_MS);
    expect(store.terminalPanelState()).toBe('maximized');
    // From maximised a single click minimises.
    header().click();
    await vi.advanceTimersByTimeAsync(HEADER_DOUBLE_CLICK_MS);
    expect(store.terminalPanelState()).toBe('minimized');
    // Choosing a tab from the minimised header restores the panel.
    await render();
    (el.querySelectorAll('.tab')[1] as HTMLElement).click();
    await render();
    expect(store.terminalPanelState()).toBe('normal');
    expect(store.activeTerminalTabId()).toBe(SWEEPER_TAB_ID);
  });

  it('renders lines with colours and links, lists error groups and counts lines', async () => {
    const at = Date.now();
    for (const [text, type] of [
      ['Local: http://localhost:4200/', 'stdout'],
      ['Error: boom', 'stderr'],
      ['    at x (a.js:1)', 'stderr'],
      ['ok', 'stdout'],
      ['[nodara] ✖ Process exited with code 1.', 'error'],
    ] as const) {
      buffers.push({ projectId: 'p1', text, type, timestamp: at });
    }
    buffers.flush();
    await render();
    const rendered = [...el.querySelectorAll('.line')];
    expect(rendered.map((l) => l.className.match(/c-\w+/)![0])).toEqual([
      'c-stdout',
      'c-stderr',
      'c-stderr',
      'c-stdout',
      'c-error',
    ]);
    expect(rendered[0].querySelector('a')!.getAttribute('href')).toBe('http://localhost:4200/');
    expect(rendered[0].querySelector('.text')!.textContent).toBe('Local: http://localhost:4200/');
    expect(el.querySelector('.foot')!.textContent).toContain('5 lines');
    const badge = el.querySelector('[data-testid="terminal-errors"]') as HTMLElement;
    expect(badge.textContent!.trim()).toBe('2');
    expect(badge.title).toBe(' View Errors ');
    badge.click();
    await render();
    const list = el.querySelector('[data-testid="terminal-error-list"]')!;
    expect(list.textContent).toContain('2 evento(s) de erro');
    expect(list.textContent).toContain('↳ + 1 linha(s) de stack/detalhes');
    (list.querySelector('.error-entry') as HTMLElement).click();
    await render();
    expect(el.querySelector('.line.highlight')!.textContent).toContain('Error: boom');
    await vi.advanceTimersByTimeAsync(2000);
    TestBed.tick();
    expect(el.querySelector('.line.highlight')).toBeNull();
  });

  it('closing a project tab ends its processes and drops its lines; the sweeper tab is only closed', async () => {
    buffers.push({ projectId: 'p1', text: 'x', type: 'stdout', timestamp: 0 });
    buffers.flush();
    await render();
    (el.querySelector('.tab .tab-close') as HTMLElement).click();
    await render();
    (el.querySelector('.tab .tab-close') as HTMLElement).click();
    await render();
    expect(killed).toEqual(['p1']);
    expect(buffers.buffer('p1').lines).toEqual([]);
    expect(store.openTerminalIds()).toEqual([]);
    expect(el.textContent).toContain(' No terminal open. ');
  });

  it('marks a running task tab and stops the task when its tab closes', async () => {
    store.openTerminalIds.set(['task_p1_t1']);
    store.activeTerminalTabId.set('task_p1_t1');
    store.terminalTabLabels.set({ task_p1_t1: '[Task] Deploy' });
    await render();
    expect(el.querySelector('.tab.active .tab-label')?.textContent?.trim()).toBe('[Task] Deploy');
    expect(el.querySelector('.tab.active .running')).not.toBeNull();
    (el.querySelector('.tab .tab-close') as HTMLElement).click();
    await render();
    expect(stoppedTasks).toEqual(['task_p1_t1']);
    expect(killed).toEqual([]);
  });
});
