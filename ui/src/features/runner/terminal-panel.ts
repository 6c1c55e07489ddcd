import { CdkVirtualScrollViewport, ScrollingModule } from '@angular/cdk/scrolling';
import {
  ChangeDetectionStrategy,
  Component,
  DestroyRef,
  Injector,
  afterNextRender,
  computed,
  effect,
  inject,
  signal,
  viewChild,
} from '@angular/core';
import { NativeService } from '../../core/native/native.service';
import { Icon } from '../../shared';
import { ProjectStore, SWEEPER_TAB_ID } from '../projects';
import { ProjectRunnerService } from './project-runner.service';
import { SweeperService } from './sweeper.service';
import { TaskRunner } from './task-runner.service';
import { TerminalBuffers } from './terminal-buffers';
import { ErrorGroup, RenderedLine, errorGroups } from './terminal-format';

/** A second header click within this time toggles maximised instead of minimised. */
export const HEADER_DOUBLE_CLICK_MS = 250;
/** The user counts as following the output while this close to the bottom. */
const FOLLOW_SLACK_PX = 40;
const COPIED_MS = 2000;
const HIGHLIGHT_MS = 2000;
/** Every line is one row of this height; a long line scrolls sideways instead of wrapping. */
export const LINE_PX = 18;
/** The time column and the gaps beside the text, in the row's width. */
const LINE_FRAME = 'calc(8ch + 34px)';

/** The terminal under the active view: one tab per project, task or the sweeper. */
@Component({
  selector: 'app-terminal-panel',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [Icon, ScrollingModule],
  templateUrl: './terminal-panel.html',
  styleUrl: './terminal-panel.css',
  host: {
    '[class.minimized]': "panelState() === 'minimized'",
    '[class.maximized]': "panelState() === 'maximized'",
    '[class.empty]': 'tabs().length === 0',
  },
})
export class TerminalPanel {
  private readonly store = inject(ProjectStore);
  private readonly runner = inject(ProjectRunnerService);
  private readonly tasks = inject(TaskRunner);
  private readonly sweeper = inject(SweeperService);
  private readonly buffers = inject(TerminalBuffers);
  private readonly native = inject(NativeService);
  private readonly injector = inject(Injector);
  private readonly viewport = viewChild(CdkVirtualScrollViewport);

  protected readonly tabs = this.store.openTerminalIds;
  protected readonly activeTab = this.store.activeTerminalTabId;
  protected readonly panelState = this.store.terminalPanelState;
  protected readonly activeBuffer = computed(() => this.buffers.buffer(this.activeTab()));
  protected readonly groups = computed(() => errorGroups(this.activeBuffer().lines));
  protected readonly linePx = LINE_PX;
  /** Every row is as wide as the longest, so the lines scroll sideways as one piece. */
  protected readonly lineWidth = computed(() => {
    let longest = 0;
    for (const l of this.activeBuffer().lines) longest = Math.max(longest, l.plain.length);
    return `calc(${longest}ch + ${LINE_FRAME})`;
  });
  protected readonly showErrors = signal(false);
  protected readonly copied = signal(false);
  protected readonly highlighted = signal<number | null>(null);

  private follow = true;
  private headerTimer: ReturnType<typeof setTimeout> | null = null;
  private copiedTimer: ReturnType<typeof setTimeout> | undefined;
  private highlightTimer: ReturnType<typeof setTimeout> | undefined;

  constructor() {
    // Maximising or restoring resizes the list's box without resizing the window: the list
    // measures itself again so that it draws enough rows.
    effect(() => {
      this.panelState();
      afterNextRender(() => this.viewport()?.checkViewportSize(), { injector: this.injector });
    });
    const sub = this.buffers.flushed.subscribe((tabs) => {
      const active = this.activeTab();
      if (active && tabs.has(active) && this.follow) this.scrollToEndAfterRender();
    });
    inject(DestroyRef).onDestroy(() => {
      sub.unsubscribe();
      for (const t of [this.headerTimer, this.copiedTimer, this.highlightTimer]) {
        if (t) clearTimeout(t);
      }
    });
  }

  protected label(id: string): string {
    if (id === SWEEPER_TAB_ID) return '🧹 Sweeper';
    return this.store.terminalTabLabels()[id] || this.store.get(id)?.name || id;
  }

  protected isRunning(id: string): boolean {
    if (id === SWEEPER_TAB_ID) return this.sweeper.isRunning();
    return this.runner.runningIds().has(id) || this.tasks.taskStatuses()[id] === 'running';
  }

  protected selectTab(id: string, event: Event): void {
    event.stopPropagation();
    if (this.panelState() === 'minimized') this.store.terminalPanelState.set('normal');
    if (this.activeTab() !== id) this.store.setActiveTerminalTab(id);
    this.showErrors.set(false);
    this.follow = true;
    this.scrollToEndAfterRender();
  }

  protected closeTab(id: string, event?: Event): void {
    event?.stopPropagation();
    if (this.tasks.isRunning(id)) void this.tasks.stopTask(id);
    else if (id !== SWEEPER_TAB_ID) void this.runner.killProject(id);
    this.buffers.drop(id);
    this.store.closeTerminalTab(id);
  }

  protected closeAll(event: Event): void {
    event.stopPropagation();
    for (const id of [...this.tabs()]) this.closeTab(id);
    this.store.terminalPanelState.set('normal');
    this.showErrors.set(false);
  }

  /**
   * A click on the header (not on one of its buttons) waits a moment: a second click toggles
   * maximised, a single one toggles minimised.
   */
  protected headerClick(event: MouseEvent): void {
    if ((event.target as HTMLElement).closest('button, a, [role="tab"]')) return;
    if (this.headerTimer !== null) {
      clearTimeout(this.headerTimer);
      this.headerTimer = null;
      this.store.terminalPanelState.set(this.panelState() === 'maximized' ? 'normal' : 'maximized');
      return;
    }
    this.headerTimer = setTimeout(() => {
      this.headerTimer = null;
      this.store.terminalPanelState.set(this.panelState() === 'minimized' ? 'normal' : 'minimized');
    }, HEADER_DOUBLE_CLICK_MS);
  }

  /** Enter on the focused header toggles minimised at once (no double-click on keys). */
  protected headerKey(event: Event): void {
    if (event.target !== event.currentTarget) return;
    this.store.terminalPanelState.set(this.panelState() === 'minimized' ? 'normal' : 'minimized');
  }

  protected setState(state: 'normal' | 'minimized' | 'maximized', event: Event): void {
    event.stopPropagation();
    this.store.terminalPanelState.set(state);
  }

  protected async copyLogs(event: Event): Promise<void> {
    event.stopPropagation();
    const text = this.activeBuffer()
      .lines.map((l) => l.plain)
      .join('\n');
    try {
      await navigator.clipboard.writeText(text);
    } catch (e) {
      console.warn('[TerminalPanel] Copy failed:', e);
      return;
    }
    this.copied.set(true);
    clearTimeout(this.copiedTimer);
    this.copiedTimer = setTimeout(() => this.copied.set(false), COPIED_MS);
  }

  protected clear(event: Event): void {
    event.stopPropagation();
    const id = this.activeTab();
    if (id) this.buffers.clear(id);
    this.showErrors.set(false);
  }

  protected toggleErrors(event: Event): void {
    event.stopPropagation();
    this.showErrors.update((v) => !v);
  }

  protected goToError(group: ErrorGroup): void {
    this.showErrors.set(false);
    if (this.panelState() === 'minimized') this.store.terminalPanelState.set('normal');
    this.follow = false;
    this.highlighted.set(group.first.id);
    clearTimeout(this.highlightTimer);
    this.highlightTimer = setTimeout(() => this.highlighted.set(null), HIGHLIGHT_MS);
    afterNextRender(
      {
        write: () => {
          // The line may not be drawn yet: its place in the list says where to scroll.
          const viewport = this.viewport();
          const index = this.activeBuffer().lines.findIndex((l) => l.id === group.first.id);
          if (!viewport || index < 0) return;
          const middle = index * LINE_PX - (viewport.getViewportSize() - LINE_PX) / 2;
          viewport.scrollToOffset(Math.max(0, middle));
        },
      },
      { injector: this.injector },
    );
  }

  protected trackLine(_index: number, line: RenderedLine): number {
    return line.id;
  }

  protected openLink(href: string, event: Event): void {
    event.preventDefault();
    void this.native.openUrlInBrowser(href).catch(() => undefined);
  }

  protected onScroll(): void {
    const el = this.viewport()?.elementRef.nativeElement;
    if (!el) return;
    this.follow = el.scrollHeight - el.scrollTop - el.clientHeight <= FOLLOW_SLACK_PX;
  }

  private scrollToEndAfterRender(): void {
    afterNextRender(
      {
        write: () => {
          const el = this.viewport()?.elementRef.nativeElement;
          if (el) el.scrollTop = el.scrollHeight;
        },
      },
      { injector: this.injector },
    );
  }
}
