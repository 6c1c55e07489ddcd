import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { DialogBridge } from '../../core/native/dialog-bridge';
import { errorText } from '../../core/native/invoke-native';
import { NativeService } from '../../core/native/native.service';
import { PlatformService } from '../../core/native/platform.service';
import { Icon } from '../../shared';
import { LayoutService, ModalCoordinator } from '../shell';
import { WorkspaceStore } from '../workspaces';
import { NewProjectInput, Project, ProjectStore } from '../projects';
import {
  IDE_CHOICES,
  PROJECT_ICONS,
  ProjectsRoot,
  STACK_CHOICES,
  folderName,
  proposedProjectPath,
  startCommandAfterStackChange,
} from './project-form';

export interface ProjectFormValues {
  name: string;
  path: string;
  type: string;
  icon: string;
  ide: string;
  stack: string;
  repoUrl: string;
  sshHost: string;
  remotePath: string;
  productionUrl: string;
  documentationUrl: string;
  customStartCommand: string;
  workspaceId: string;
}

/** Where this system keeps new projects: the host names its home folder and its kind. */
export function projectsRootOf(native: NativeService): ProjectsRoot {
  const os = native.host()?.os as { type?: string; home_dir?: string } | undefined;
  const windows = os
    ? os.type === 'windows'
    : typeof navigator !== 'undefined' && /Windows/i.test(navigator.userAgent);
  return { windows, home: os?.home_dir || null };
}

/** The create and edit dialog of a project. */
@Component({
  selector: 'app-project-modal',
  changeDetection: ChangeDetectionStrategy.OnPush,
  host: { '(document:keydown.escape)': 'close()' },
  imports: [FormsModule, Icon],
  templateUrl: './project-modal.html',
  styleUrl: './modal.css',
})
export class ProjectModal {
  private readonly store = inject(ProjectStore);
  protected readonly workspaces = inject(WorkspaceStore);
  private readonly modals = inject(ModalCoordinator);
  private readonly layout = inject(LayoutService);
  private readonly native = inject(NativeService);
  private readonly dialogs = inject(DialogBridge);
  protected readonly platform = inject(PlatformService);

  protected readonly icons = PROJECT_ICONS;
  protected readonly ides = IDE_CHOICES;
  protected readonly stacks = STACK_CHOICES;
  private readonly root = projectsRootOf(this.native);

  protected readonly editing: Project | null;
  protected readonly form = signal<ProjectFormValues>(this.initial());
  protected readonly touched = signal(false);
  protected readonly extrasOpen = signal(false);
  protected readonly saving = signal(false);
  /** The path counts as chosen once the field holds anything, and always when editing. */
  private pathChosen: boolean;

  protected readonly nameError = computed(() => this.touched() && !this.form().name.trim());
  protected readonly pathError = computed(() => this.touched() && !this.form().path.trim());

  constructor() {
    const id = this.modals.editingProjectId();
    this.editing = id ? (this.store.get(id) ?? null) : null;
    this.form.set(this.initial());
    this.pathChosen = !!this.editing || !!this.form().path;
    if (!this.pathChosen && this.form().name) this.setName(this.form().name);
  }

  private initial(): ProjectFormValues {
    const active = this.workspaces?.activeWorkspace().id ?? '';
    const p = this.editing;
    if (p) {
      return {
        name: p.name ?? '',
        path: p.path ?? '',
        type: p.type || 'local',
        icon: p.icon || 'folder',
        ide: p.ide || 'none',
        stack: p.stack || 'auto',
        repoUrl: p.repoUrl ?? '',
        sshHost: p.sshHost ?? '',
        remotePath: p.remotePath ?? '',
        productionUrl: p.productionUrl ?? '',
        documentationUrl: p.documentationUrl ?? '',
        customStartCommand: p.customStartCommand ?? '',
        workspaceId: p.workspaceId || active,
      };
    }
    const prefill = this.modals?.initialProjectValues();
    const name = prefill?.name ?? '';
    return {
      name,
      path: '',
      type: prefill?.repoUrl ? prefill.type : 'local',
      icon: 'folder',
      ide: 'antigravity2',
      stack: 'auto',
      repoUrl: prefill?.repoUrl ?? '',
      sshHost: '',
      remotePath: '',
      productionUrl: '',
      documentationUrl: '',
      customStartCommand: '',
      workspaceId: active,
    };
  }

  protected set<K extends keyof ProjectFormValues>(key: K, value: ProjectFormValues[K]): void {
    this.form.update((f) => ({ ...f, [key]: value }));
  }

  protected setName(name: string): void {
    this.form.update((f) =>
      this.pathChosen ? { ...f, name } : { ...f, name, path: proposedProjectPath(name, this.root) },
    );
  }

  protected setPath(path: string): void {
    if (path) this.pathChosen = true;
    this.set('path', path);
  }

  protected setStack(stack: string): void {
    this.form.update((f) => ({
      ...f,
      stack,
      customStartCommand: startCommandAfterStackChange(stack, f.customStartCommand),
    }));
  }

  protected async browse(): Promise<void> {
    try {
      const picked = await this.dialogs.openFile({ directory: true, multiple: false });
      const folder = Array.isArray(picked) ? picked[0] : picked;
      if (!folder) return;
      this.pathChosen = true;
      this.form.update((f) => ({ ...f, path: folder, name: f.name || folderName(folder) }));
      if (this.platform.isDesktop()) {
        const remote = await this.native.getGitRemote(folder).catch(() => null);
        if (remote) this.form.update((f) => ({ ...f, repoUrl: remote, type: 'remote' }));
      }
    } catch (e) {
      console.error('[ProjectViews] folder dialog failed:', errorText(e));
    }
  }

  protected close(): void {
    this.modals.closeProjectModal();
  }

  protected async submit(): Promise<void> {
    const f = this.form();
    if (!f.name.trim() || !f.path.trim() || !f.workspaceId) {
      this.touched.set(true);
      return;
    }
    if (this.saving()) return;
    this.saving.set(true);
    try {
      const workspaceId = f.workspaceId || this.workspaces.activeWorkspace().id;
      if (this.editing) {
        this.store.updateProject(this.editing.id, { ...f, workspaceId });
      } else {
        const input: NewProjectInput = { ...f, workspaceId };
        await this.store.addProject(input);
      }
      this.workspaces.setActive(workspaceId);
      this.layout.setActiveView('workspaces');
      this.close();
    } finally {
      this.saving.set(false);
    }
  }
}
