import {
  ChangeDetectionStrategy,
  Component,
  OnInit,
  computed,
  inject,
  signal,
} from '@angular/core';
import { DatePipe } from '@angular/common';
import { Icon } from '../../shared';
import { ProjectStore, SWEEPER_TAB_ID } from '../projects';
import { OfferedTarget, SweeperService } from '../runner';

/** The settings view's Smart Sweeper tab: the clean-ups of this system, run one or several. */
@Component({
  selector: 'app-sweeper-panel',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [Icon, DatePipe],
  templateUrl: './sweeper-panel.html',
  styleUrls: ['./controls.css', './sweeper-panel.css'],
})
export class SweeperPanel implements OnInit {
  private readonly sweeper = inject(SweeperService);
  private readonly store = inject(ProjectStore);

  protected readonly targets = signal<OfferedTarget[]>([]);
  protected readonly selected = signal<ReadonlySet<string>>(new Set());
  protected readonly dockerVolumes = signal(false);
  protected readonly running = this.sweeper.isRunning;
  protected readonly lastRunAt = this.sweeper.lastRunAt;
  protected readonly lastResult = this.sweeper.lastResult;
  protected readonly chosen = computed(() =>
    this.targets().filter((t) => t.available && this.selected().has(t.id)),
  );

  async ngOnInit(): Promise<void> {
    const targets = await this.sweeper.offeredTargets();
    this.targets.set(targets);
    this.selected.set(new Set(targets.filter((t) => t.available).map((t) => t.id)));
  }

  protected toggle(id: string, on: boolean): void {
    this.selected.update((s) => {
      const next = new Set(s);
      if (on) next.add(id);
      else next.delete(id);
      return next;
    });
  }

  protected selectAll(): void {
    this.selected.set(
      new Set(
        this.targets()
          .filter((t) => t.available)
          .map((t) => t.id),
      ),
    );
  }

  protected selectNone(): void {
    this.selected.set(new Set());
  }

  protected runOne(target: OfferedTarget): void {
    this.store.openTerminalTab(SWEEPER_TAB_ID);
    void this.sweeper.runSingleClean(target.id, { dockerVolumes: this.dockerVolumes() });
  }

  protected runSelected(): void {
    const ids = this.chosen().map((t) => t.id);
    if (ids.length === 0) return;
    this.store.openTerminalTab(SWEEPER_TAB_ID);
    void this.sweeper.runClean(ids, { dockerVolumes: this.dockerVolumes() });
  }
}
