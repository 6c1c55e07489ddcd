import {
  ChangeDetectionStrategy,
  Component,
  DestroyRef,
  computed,
  inject,
  input,
  signal,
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

  protected readonly ideState = signal<IdeButtonState>('idle');
  protected readonly starting = signal(false);
  protected readonly envTab = signal('local');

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
    this.starting.set(true);
    try {
      await this.actions.run(this.project().id);
    } finally {
      this.starting.set(false);
    }
  }

  protected async openIde(): Promise<void> {
    if (this.ideState() === 'opening') return;
    clearTimeout(this.ideTimer);
    this.ideState.set('opening');
    const ok = await this.actions.openIde(this.project().id);
    if (!ok) {
      this.ideState.set('idle');
      return;
    }
    this.ideState.set('launched');
    this.ideTimer = setTimeout(() => this.ideState.set('idle'), IDE_LAUNCHED_MS);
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
