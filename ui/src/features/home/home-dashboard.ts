import { HttpClient } from '@angular/common/http';
import {
  ChangeDetectionStrategy,
  Component,
  DestroyRef,
  OnInit,
  computed,
  inject,
  signal,
} from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { ApiConfigService } from '../../core/api/api-config.service';
import { AuthService } from '../../core/auth/auth.service';
import { apiErrorMessage } from '../../core/http/api-errors';
import { PlatformService } from '../../core/native/platform.service';
import { Icon, workspaceColor } from '../../shared';
import { UserProfileStore } from '../profile';
import { ProjectActions, WorkspaceActions } from '../project-views';
import { Project, ProjectStore, workspaceOf } from '../projects';
import { LayoutService, ModalCoordinator } from '../shell';
import { WorkspaceStore } from '../workspaces';
import { checklistState } from './checklist';

interface ProfileAnswer {
  name?: string;
  displayName?: string;
  email?: string;
}

type IdeState = 'idle' | 'opening' | 'launched';
const IDE_LAUNCHED_MS = 30_000;

/** The first view after login: the account, the first-run checklist, stats, recent work. */
@Component({
  selector: 'app-home-dashboard',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [Icon],
  templateUrl: './home-dashboard.html',
  styleUrl: './home-dashboard.css',
})
export class HomeDashboard implements OnInit {
  protected readonly auth = inject(AuthService);
  protected readonly config = inject(ApiConfigService);
  private readonly http = inject(HttpClient);
  protected readonly platform = inject(PlatformService);
  private readonly workspaces = inject(WorkspaceStore);
  private readonly projects = inject(ProjectStore);
  private readonly profiles = inject(UserProfileStore);
  protected readonly actions = inject(ProjectActions);
  private readonly wsActions = inject(WorkspaceActions);
  private readonly modals = inject(ModalCoordinator);
  private readonly layout = inject(LayoutService);

  readonly profileName = signal<string | null>(null);
  readonly profileError = signal<string | null>(null);

  protected readonly showChecklist = computed(
    () =>
      this.platform.isDesktop() &&
      this.profiles.profile().onboardingPreferences?.showOnboarding !== false,
  );
  protected readonly checklist = computed(() =>
    checklistState({
      hasWorkspace: this.workspaces.workspaces().length > 0,
      hasProject: this.projects.projects().length > 0,
      hasAiKey: (this.profiles.profile().aiSettings?.apiKeys?.length ?? 0) > 0,
    }),
  );
  protected readonly stats = computed(() => {
    const all = this.projects.projects();
    return {
      workspaces: this.workspaces.workspaces().length,
      projects: all.length,
      shared: this.workspaces.workspaces().filter((w) => w.isShared || (w.memberCount ?? 0) > 1)
        .length,
      dirty: all.filter((p) => p.isDirty || p.needsPush).length,
    };
  });
  protected readonly recent = computed(() =>
    this.projects
      .recentProjectIds()
      .map((id) => this.projects.get(id))
      .filter((p): p is Project => !!p)
      .slice(0, 4)
      .map((p) => {
        const ws = this.workspaces.get(workspaceOf(p));
        return {
          project: p,
          workspace: ws?.name ?? 'Unknown Workspace',
          color: workspaceColor(ws?.color),
        };
      }),
  );
  protected readonly running = computed(() =>
    this.projects.projects().filter((p) => p.status === 'running'),
  );
  protected readonly ideStates = signal<Record<string, IdeState>>({});
  private readonly timers = new Set<ReturnType<typeof setTimeout>>();

  constructor() {
    inject(DestroyRef).onDestroy(() => this.timers.forEach((t) => clearTimeout(t)));
  }

  ngOnInit(): void {
    void this.loadProfile();
    void this.wsActions.loadInvitations();
  }

  /** Keeps the last data when the service cannot be reached. */
  async loadProfile(): Promise<void> {
    try {
      const profile = await firstValueFrom(
        this.http.get<ProfileAnswer>(`${this.config.activeApiUrl()}/api/user/profile`),
      );
      this.profileName.set(profile.displayName || profile.name || profile.email || '');
      this.profileError.set(null);
    } catch (e) {
      this.profileError.set(apiErrorMessage(e, 'Network or server error. Please try again.'));
    }
  }

  logout(): void {
    void this.auth.logout();
  }

  protected openStep(id: string): void {
    if (id === 'workspace') this.modals.openNewWorkspace();
    else if (id === 'project') this.modals.openNewProject();
    else if (id === 'ai') this.layout.setActiveView('settings');
  }

  protected finishChecklist(): void {
    this.profiles.updateOnboardingPreferences({ showOnboarding: false });
  }

  protected jump(project: Project): void {
    this.workspaces.setActive(workspaceOf(project));
    this.projects.trackProjectAccess(project.id);
    window.dispatchEvent(new CustomEvent('jumpToWorkspaces', { detail: { id: project.id } }));
  }

  protected async openIde(project: Project): Promise<void> {
    if (this.ideStates()[project.id] === 'opening') return;
    const set = (state: IdeState) => this.ideStates.update((s) => ({ ...s, [project.id]: state }));
    set('opening');
    this.projects.openTerminalTab(project.id);
    const ok = await this.actions.openIde(project.id);
    set(ok ? 'launched' : 'idle');
    if (ok) {
      const timer = setTimeout(() => {
        this.timers.delete(timer);
        set('idle');
      }, IDE_LAUNCHED_MS);
      this.timers.add(timer);
    }
  }

  protected stopAll(): void {
    for (const p of this.running()) this.actions.stop(p.id);
  }
}
