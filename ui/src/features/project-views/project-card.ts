import {
  ChangeDetectionStrategy,
  Component,
  DestroyRef,
  computed,
  inject,
  input,
  linkedSignal,
} from '@angular/core';
import { Icon } from '../../shared';
import { Project } from '../projects';
import { ProjectActions } from './project-actions';
import { branchUrl, environmentColor, ideLabel, stackLabel } from './project-form';

export type IdeButtonState = 'idle' | 'opening' | 'launched';
export const IDE_LAUNCHED_MS = 30_000;

/** One project in a grid: its state, its main buttons and its actions menu. */
@Component({
  selector: 'app-project-card',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [Icon],
  templateUrl: './project-card.html',
  styleUrl: './project-card.css',
  host: {
    'data-testid': 'project-card',
    '[attr.data-project-id]': 'project().id',
    '[class.highlight]': 'highlighted()',
    '(click)': 'open($event)',
  },
})
export class ProjectCard {
  protected readonly actions = inject(ProjectActions);
  readonly project = input.required<Project>();
  readonly highlighted = input(false);

  // A grid reuses its cards for other projects as its list changes (a search, a scroll): what a
  // card remembers belongs to the project it shows, and starts afresh for another one.
  private readonly projectId = computed(() => this.project().id);
  protected readonly ideState = linkedSignal<string, IdeButtonState>({
    source: this.projectId,
    computation: () => 'idle',
  });
  protected readonly starting = linkedSignal({ source: this.projectId, computation: () => false });
  protected readonly envTab = linkedSignal({ source: this.projectId, computation: () => 'local' });

  protected readonly stack = computed(() => stackLabel(this.project().stack));
  protected readonly ide = computed(() => ideLabel(this.project().ide));
  protected readonly downloaded = computed(() => this.project().isCloned);
  protected readonly hasIde = computed(() => !!this.project().ide && this.project().ide !== 'none');
  protected readonly tunnel = computed(
    () => this.actions.runner?.activeTunnels().has(this.project().id) ?? false,
  );
  protected readonly environment = computed(() =>
    this.project().environments?.find((e) => e.name === this.envTab()),
  );
  protected readonly envColor = environmentColor;

  private ideTimer: ReturnType<typeof setTimeout> | undefined;

  constructor() {
    inject(DestroyRef).onDestroy(() => {
      clearTimeout(this.ideTimer);
    });
  }

  /** A click on the card (not on one of its controls) opens the details. */
  protected open(event: MouseEvent): void {
    const target = event.target as HTMLElement | null;
    if (target?.closest('button, a, input, select, textarea, .menu')) return;
    this.actions.viewDetails(this.project().id);
  }

  protected async start(): Promise<void> {
    if (this.starting()) return;
    const id = this.project().id;
    this.starting.set(true);
    try {
      await this.actions.run(id);
    } finally {
      if (this.projectId() === id) this.starting.set(false);
    }
  }

  protected async openIde(): Promise<void> {
    if (this.ideState() === 'opening') return;
    const id = this.project().id;
    clearTimeout(this.ideTimer);
    this.ideState.set('opening');
    const ok = await this.actions.openIde(id);
    if (this.projectId() !== id) return;
    if (!ok) {
      this.ideState.set('idle');
      return;
    }
    this.ideState.set('launched');
    this.ideTimer = setTimeout(() => {
      if (this.projectId() === id) this.ideState.set('idle');
    }, IDE_LAUNCHED_MS);
  }

  protected toggleMenu(event: MouseEvent): void {
    const open = this.actions.cardMenu();
    if (open?.project.id === this.project().id) {
      this.actions.cardMenu.set(null);
      return;
    }
    const rect = (event.currentTarget as HTMLElement).getBoundingClientRect();
    const width = 232;
    const height = 420;
    const below = window.innerHeight - rect.bottom;
    this.actions.cardMenu.set({
      project: this.project(),
      top: below >= height ? rect.bottom + 4 : Math.max(8, rect.top - height - 4),
      left: Math.max(8, Math.min(rect.right - width, window.innerWidth - width - 8)),
    });
  }

  protected viewBranch(branch: string): void {
    const repo = this.project().repoUrl;
    if (repo) this.actions.openLink(branchUrl(repo, branch));
  }
}
