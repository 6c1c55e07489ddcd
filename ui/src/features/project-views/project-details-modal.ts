import {
  ChangeDetectionStrategy,
  Component,
  DestroyRef,
  computed,
  inject,
  signal,
} from '@angular/core';
import { ToastService } from '../../core/toast/toast.service';
import { Icon } from '../../shared';
import { ModalCoordinator } from '../shell';
import { ProjectSecretsTab } from '../vault';
import { ProjectStore } from '../projects';
import { ProjectTasks } from '../tasks';
import { ProjectActions } from './project-actions';
import { externalLink, ideLabel, stackLabel } from './project-form';

type DetailsTab = 'overview' | 'tasks' | 'secrets' | 'tools';
const COPIED_MS = 2000;

/** Everything about one project: overview, tasks, team secrets, tools. */
@Component({
  selector: 'app-project-details-modal',
  changeDetection: ChangeDetectionStrategy.OnPush,
  host: { '(document:keydown.escape)': 'close()' },
  imports: [Icon, ProjectSecretsTab, ProjectTasks],
  templateUrl: './project-details-modal.html',
  styleUrls: ['./modal.css', './project-details-modal.css'],
})
export class ProjectDetailsModal {
  private readonly store = inject(ProjectStore);
  private readonly modals = inject(ModalCoordinator);
  private readonly toasts = inject(ToastService);
  protected readonly actions = inject(ProjectActions);

  protected readonly project = computed(() => {
    const id = this.modals.selectedProjectDetailsId();
    return id ? (this.store.get(id) ?? null) : null;
  });
  protected readonly tab = signal<DetailsTab>('overview');
  protected readonly copied = signal(false);
  protected readonly tunnel = computed(() => {
    const p = this.project();
    return !!p && (this.actions.runner?.activeTunnels().has(p.id) ?? false);
  });
  protected readonly gitState = computed(() => {
    const p = this.project();
    if (!p) return '';
    if (p.isDirty) return 'Modified';
    if (p.needsPush) return 'Needs Push';
    return 'Clean';
  });
  protected readonly stackName = computed(() => stackLabel(this.project()?.stack));
  protected readonly ideName = computed(() => ideLabel(this.project()?.ide));
  protected readonly hasIde = computed(() => {
    const ide = this.project()?.ide;
    return !!ide && ide !== 'none';
  });
  protected readonly link = externalLink;
  private copyTimer: ReturnType<typeof setTimeout> | undefined;

  constructor() {
    inject(DestroyRef).onDestroy(() => clearTimeout(this.copyTimer));
  }

  protected close(): void {
    this.modals.selectedProjectDetailsId.set(null);
  }

  protected async copyPath(): Promise<void> {
    const path = this.project()?.path ?? '';
    try {
      await navigator.clipboard.writeText(path);
      this.toasts.showSuccess('Copied', 'Project path copied to clipboard');
      this.copied.set(true);
      clearTimeout(this.copyTimer);
      this.copyTimer = setTimeout(() => this.copied.set(false), COPIED_MS);
    } catch {
      this.toasts.showError('Error', 'Failed to copy path to clipboard');
    }
  }
}
