import {
  ChangeDetectionStrategy,
  Component,
  DestroyRef,
  computed,
  inject,
  signal,
} from '@angular/core';
import { PlatformService } from '../../core/native/platform.service';
import { Icon, workspaceColor, workspaceIcon } from '../../shared';
import { LayoutService, ModalCoordinator } from '../shell';
import { WorkspaceStore } from '../workspaces';
import { ProjectStore, workspaceOf } from '../projects';
import { WorkspaceActions } from './workspace/workspace-actions';
import { firstLine, renderUntrustedMarkdown } from './markdown';
import { ProjectActions } from './project-actions';
import { ProjectGrid } from './project-grid';

const MENU_CLOSE_DELAY_MS = 700;

/** The active workspace: its header, menu, notes and project cards. */
@Component({
  selector: 'app-workspace-view',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [Icon, ProjectGrid],
  templateUrl: './workspace-view.html',
  styleUrl: './workspace-view.css',
})
export class WorkspaceView {
  protected readonly workspaces = inject(WorkspaceStore);
  protected readonly store = inject(ProjectStore);
  protected readonly actions = inject(ProjectActions);
  protected readonly wsActions = inject(WorkspaceActions);
  protected readonly modals = inject(ModalCoordinator);
  protected readonly layout = inject(LayoutService);
  protected readonly platform = inject(PlatformService);

  protected readonly workspace = this.workspaces.activeWorkspace;
  protected readonly projects = computed(() => {
    const id = this.workspace().id;
    return this.store.projects().filter((p) => workspaceOf(p) === id);
  });
  protected readonly running = computed(
    () => this.projects().filter((p) => p.status === 'running').length,
  );
  protected readonly color = computed(() => workspaceColor(this.workspace().color));
  protected readonly icon = computed(() => workspaceIcon(this.workspace().icon));
  protected readonly shared = computed(
    () => !!this.workspace().isShared || (this.workspace().memberCount ?? 0) > 1,
  );
  protected readonly canSettings = computed(() => {
    const role = this.workspace().role;
    return !role || role === 'Owner';
  });
  protected readonly notesOpen = signal(false);
  protected readonly notesPreview = computed(() => firstLine(this.workspace().notes));
  // Cleaned by DOMPurify, then once more by Angular's own HTML binding.
  protected readonly notesHtml = computed(() => renderUntrustedMarkdown(this.workspace().notes));
  protected readonly menuOpen = signal(false);
  private menuTimer: ReturnType<typeof setTimeout> | undefined;

  constructor() {
    inject(DestroyRef).onDestroy(() => clearTimeout(this.menuTimer));
  }

  protected menuLeave(): void {
    clearTimeout(this.menuTimer);
    this.menuTimer = setTimeout(() => this.menuOpen.set(false), MENU_CLOSE_DELAY_MS);
  }

  protected menuEnter(): void {
    clearTimeout(this.menuTimer);
  }
}
