import { CdkDrag, CdkDragDrop, CdkDropList } from '@angular/cdk/drag-drop';
import {
  ChangeDetectionStrategy,
  Component,
  DestroyRef,
  computed,
  inject,
  signal,
} from '@angular/core';
import { Icon, workspaceColor, workspaceIcon } from '../../../shared';
import { Project, ProjectStore, workspaceOf } from '../../projects';
import { LayoutService, ModalCoordinator } from '../../shell';
import { Workspace, WorkspaceStore } from '../../workspaces';
import { ProjectActions } from '../project-actions';
import { WorkspaceActions } from './workspace-actions';
import { canDeleteWorkspace, leavesInsteadOfDeleting } from './workspace-rules';

export const EXPANDED_KEY = 'nodara_expanded_workspaces';
const MENU_CLOSE_DELAY_MS = 700;

function loadExpanded(): string[] {
  try {
    const value = JSON.parse(localStorage.getItem(EXPANDED_KEY) ?? '[]');
    return Array.isArray(value) ? value.filter((x) => typeof x === 'string') : [];
  } catch {
    return [];
  }
}

/** The sidebar's workspaces: select, expand, reorder by drag, and each one's menu. */
@Component({
  selector: 'app-workspace-tree',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [CdkDropList, CdkDrag, Icon],
  templateUrl: './workspace-tree.html',
  styleUrl: './workspace-tree.css',
  host: { '[class.collapsed]': '!layout.isSidebarOpen()' },
})
export class WorkspaceTree {
  protected readonly workspaces = inject(WorkspaceStore);
  private readonly projects = inject(ProjectStore);
  protected readonly actions = inject(WorkspaceActions);
  protected readonly projectActions = inject(ProjectActions);
  protected readonly modals = inject(ModalCoordinator);
  protected readonly layout = inject(LayoutService);

  protected readonly expanded = signal<string[]>(loadExpanded());
  protected readonly menuFor = signal<string | null>(null);
  protected readonly plusOpen = signal(false);
  protected readonly color = workspaceColor;
  protected readonly icon = workspaceIcon;
  protected readonly canDelete = computed(() =>
    canDeleteWorkspace(this.workspaces.workspaces().length),
  );
  protected readonly leaves = leavesInsteadOfDeleting;
  private readonly byWorkspace = computed(() => {
    const map = new Map<string, Project[]>();
    for (const p of this.projects.projects()) {
      const id = workspaceOf(p);
      if (!map.has(id)) map.set(id, []);
      map.get(id)!.push(p);
    }
    return map;
  });
  private menuTimer: ReturnType<typeof setTimeout> | undefined;

  constructor() {
    inject(DestroyRef).onDestroy(() => clearTimeout(this.menuTimer));
    void this.actions.loadInvitations();
  }

  protected projectsOf(id: string): Project[] {
    return this.byWorkspace().get(id) ?? [];
  }

  protected hasTunnel(id: string): boolean {
    const tunnels = this.projectActions.runner?.activeTunnels();
    return !!tunnels && this.projectsOf(id).some((p) => tunnels.has(p.id));
  }

  protected isShared(ws: Workspace): boolean {
    return !!ws.isShared || (ws.memberCount ?? 0) > 1;
  }

  protected canSettings(ws: Workspace): boolean {
    return !ws.role || ws.role === 'Owner';
  }

  protected knownToServer(ws: Workspace): boolean {
    return !!ws.ownerId || !!ws.role;
  }

  protected select(ws: Workspace): void {
    this.actions.select(ws.id);
  }

  protected toggle(id: string): void {
    const next = this.expanded().includes(id)
      ? this.expanded().filter((x) => x !== id)
      : [...this.expanded(), id];
    this.expanded.set(next);
    try {
      localStorage.setItem(EXPANDED_KEY, JSON.stringify(next));
    } catch {
      // A full or blocked storage only loses the expanded state.
    }
  }

  protected openProject(p: Project): void {
    this.workspaces.setActive(workspaceOf(p));
    this.projects.trackProjectAccess(p.id);
    window.dispatchEvent(new CustomEvent('jumpToWorkspaces', { detail: { id: p.id } }));
  }

  protected dropped(event: CdkDragDrop<Workspace[]>): void {
    if (event.previousIndex !== event.currentIndex) {
      this.workspaces.reorderWorkspaces(event.previousIndex, event.currentIndex);
    }
  }

  protected openMenu(id: string, event: Event): void {
    event.stopPropagation();
    this.menuFor.set(this.menuFor() === id ? null : id);
  }

  protected menuLeave(): void {
    clearTimeout(this.menuTimer);
    this.menuTimer = setTimeout(() => {
      this.menuFor.set(null);
      this.plusOpen.set(false);
    }, MENU_CLOSE_DELAY_MS);
  }

  protected menuEnter(): void {
    clearTimeout(this.menuTimer);
  }

  protected manageMembers(ws: Workspace): void {
    this.workspaces.setActive(ws.id);
    this.modals.openMembersModal();
  }

  protected async acceptFirst(invite: Parameters<WorkspaceActions['acceptInvitation']>[0]) {
    await this.actions.acceptInvitation(invite);
  }
}
