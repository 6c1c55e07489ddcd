import {
  ChangeDetectionStrategy,
  Component,
  DestroyRef,
  ElementRef,
  computed,
  effect,
  inject,
  linkedSignal,
  signal,
  viewChild,
} from '@angular/core';
import { FormsModule } from '@angular/forms';
import { errorText } from '../../core/native/invoke-native';
import { ToastService } from '../../core/toast/toast.service';
import { Icon } from '../../shared';
import { ProjectStore, workspaceOf } from '../projects';
import { WorkspaceStore } from '../workspaces';
import {
  SecretCategory,
  SecretChanges,
  SecretEnvironment,
  VaultSecret,
  detectSecretCategory,
  filterSecrets,
} from './vault.model';
import { VaultService } from './vault.service';

export const CATEGORY_CHIPS: readonly { id: SecretCategory | 'all'; label: string }[] = [
  { id: 'all', label: 'All' },
  { id: 'api_key', label: 'API Keys' },
  { id: 'database', label: 'Database' },
  { id: 'auth', label: 'Auth & Passwords' },
  { id: 'payment', label: 'Payment' },
  { id: 'ssh', label: 'SSH / Certs' },
  { id: 'other', label: 'Other' },
];

const CATEGORY_ICONS: Record<SecretCategory, string> = {
  api_key: 'key-round',
  database: 'database',
  auth: 'lock',
  payment: 'credit-card',
  ssh: 'terminal',
  other: 'shield',
};

/**
 * Cards are drawn a page at a time, more as the list's end scrolls into view: drawing a thousand
 * at once would hold the view's first frame for seconds in the desktop's web view.
 */
export const CARD_PAGE = 24;

/** The "vault" view: the user's vault records, their filters, the record form and the generator. */
@Component({
  selector: 'app-dev-vault',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [FormsModule, Icon],
  templateUrl: './dev-vault.html',
  styleUrl: './dev-vault.css',
})
export class DevVault {
  protected readonly vault = inject(VaultService);
  private readonly workspaceStore = inject(WorkspaceStore);
  private readonly projectStore = inject(ProjectStore);
  private readonly toast = inject(ToastService);

  protected readonly chips = CATEGORY_CHIPS;
  protected readonly categoryIcons = CATEGORY_ICONS;
  protected readonly bullets = '•'.repeat(16);

  readonly searchQuery = signal('');
  readonly selectedCategory = signal<SecretCategory | 'all'>('all');
  readonly selectedEnvironment = signal<SecretEnvironment | 'all'>('all');
  readonly selectedWorkspaceId = signal('all');
  readonly showNewModal = signal(false);
  readonly showGeneratorModal = signal(false);
  readonly editingSecret = signal<VaultSecret | null>(null);
  readonly formScope = signal<'global' | 'project'>('global');
  readonly formName = signal('');
  readonly formValue = signal('');
  readonly formUsername = signal('');
  readonly formNotes = signal('');
  readonly formCategory = signal<SecretCategory>('api_key');
  readonly formEnvironment = signal<SecretEnvironment>('development');
  readonly formWorkspaceId = signal('');
  readonly formProjectId = signal('');
  readonly formSyncCloud = signal(true);
  readonly formShowValue = signal(false);
  readonly formIsSaving = signal(false);
  readonly formError = signal<string | null>(null);
  readonly genLength = signal(24);
  readonly genUpper = signal(true);
  readonly genLower = signal(true);
  readonly genNumbers = signal(true);
  readonly genSymbols = signal(true);
  readonly generatedPassword = signal('');
  readonly isImporting = signal(false);

  readonly workspaces = this.workspaceStore.workspaces;

  readonly categoryCounts = computed(() => {
    const counts: Record<string, number> = Object.fromEntries(CATEGORY_CHIPS.map((c) => [c.id, 0]));
    counts['all'] = this.vault.secrets().length;
    for (const s of this.vault.secrets()) counts[s.category] = (counts[s.category] ?? 0) + 1;
    return counts;
  });

  readonly filteredSecrets = computed(() =>
    filterSecrets(this.vault.secrets(), {
      query: this.searchQuery(),
      category: this.selectedCategory(),
      environment: this.selectedEnvironment(),
      workspaceId: this.selectedWorkspaceId(),
    }),
  );

  /** A new filter starts again from the first page; a changed record keeps what is drawn. */
  private readonly filterKey = computed(() =>
    [
      this.searchQuery(),
      this.selectedCategory(),
      this.selectedEnvironment(),
      this.selectedWorkspaceId(),
    ].join('\u0000'),
  );
  readonly shownCount = linkedSignal({ source: this.filterKey, computation: () => CARD_PAGE });
  readonly shownSecrets = computed(() => this.filteredSecrets().slice(0, this.shownCount()));
  private readonly moreMarker = viewChild<ElementRef<HTMLElement>>('moreMarker');

  readonly hasActiveFilters = computed(
    () =>
      !!this.searchQuery().trim() ||
      this.selectedCategory() !== 'all' ||
      this.selectedEnvironment() !== 'all' ||
      this.selectedWorkspaceId() !== 'all',
  );

  /** Projects the import would visit: the filtered workspace's, or all. */
  private readonly importProjects = computed(() => {
    const workspaceId = this.selectedWorkspaceId();
    const projects = this.projectStore.projects();
    return workspaceId === 'all'
      ? projects
      : projects.filter((p) => workspaceOf(p) === workspaceId);
  });

  readonly canImport = computed(() => this.importProjects().length > 0);

  readonly formProjects = computed(() =>
    this.projectStore.projects().filter((p) => workspaceOf(p) === this.formWorkspaceId()),
  );

  constructor() {
    this.regenerate();
    this.drawMoreWhenTheEndShows();
  }

  showMore(): void {
    this.shownCount.update((n) => n + CARD_PAGE);
  }

  private drawMoreWhenTheEndShows(): void {
    if (typeof IntersectionObserver === 'undefined') return; // the "Show more" button remains
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((e) => e.isIntersecting)) this.showMore();
      },
      { rootMargin: '600px' },
    );
    effect(() => {
      observer.disconnect();
      // Read after every draw, so a marker still in view after a page asks for the next one.
      this.shownCount();
      const marker = this.moreMarker()?.nativeElement;
      if (marker) observer.observe(marker);
    });
    inject(DestroyRef).onDestroy(() => observer.disconnect());
  }

  protected badgeOfCategory(category: string): string {
    return (
      {
        api_key: 'cyan',
        database: 'emerald',
        auth: 'purple',
        payment: 'amber',
        ssh: 'rose',
        other: 'slate',
      }[category] ?? 'slate'
    );
  }

  protected badgeOfEnvironment(environment: string): string {
    return (
      { production: 'red', staging: 'amber', development: 'cyan', global: 'purple' }[environment] ??
      'slate'
    );
  }

  clearFilters(): void {
    this.searchQuery.set('');
    this.selectedCategory.set('all');
    this.selectedEnvironment.set('all');
    this.selectedWorkspaceId.set('all');
  }

  private firstProjectOf(workspaceId: string): string {
    return this.projectStore.projects().find((p) => workspaceOf(p) === workspaceId)?.id ?? '';
  }

  private resetForm(): void {
    this.formName.set('');
    this.formValue.set('');
    this.formUsername.set('');
    this.formNotes.set('');
    this.formCategory.set('api_key');
    this.formEnvironment.set('development');
    this.formShowValue.set(false);
    this.formError.set(null);
    this.formIsSaving.set(false);
  }

  openNewModal(): void {
    this.editingSecret.set(null);
    this.resetForm();
    const workspaceId = this.selectedWorkspaceId();
    if (workspaceId !== 'all') {
      this.formScope.set('project');
      this.formWorkspaceId.set(workspaceId);
      this.formProjectId.set(this.firstProjectOf(workspaceId));
      this.formSyncCloud.set(true);
    } else {
      this.formScope.set('global');
      this.formWorkspaceId.set('');
      this.formProjectId.set('');
      this.formSyncCloud.set(false);
    }
    this.showNewModal.set(true);
  }

  openEditModal(record: VaultSecret): void {
    this.editingSecret.set(record);
    this.resetForm();
    this.formName.set(record.name);
    this.formValue.set(record.plainValue ?? '');
    this.formUsername.set(record.username ?? '');
    this.formNotes.set(record.notes ?? '');
    this.formCategory.set(record.category);
    this.formEnvironment.set(record.environment);
    const projectScoped = !!(record.projectId || record.workspaceId);
    this.formScope.set(projectScoped ? 'project' : 'global');
    this.formWorkspaceId.set(record.workspaceId ?? '');
    this.formProjectId.set(record.projectId ?? '');
    this.formSyncCloud.set(projectScoped && record.isCloudSynced);
    this.showNewModal.set(true);
  }

  closeForm(): void {
    this.showNewModal.set(false);
  }

  setScope(scope: 'global' | 'project'): void {
    this.formScope.set(scope);
    if (scope === 'global') {
      this.formWorkspaceId.set('');
      this.formProjectId.set('');
      this.formSyncCloud.set(false);
      return;
    }
    const filtered = this.selectedWorkspaceId();
    const workspaceId = filtered !== 'all' ? filtered : this.workspaceStore.activeId();
    this.formWorkspaceId.set(workspaceId);
    this.formProjectId.set(this.firstProjectOf(workspaceId));
    this.formSyncCloud.set(true);
  }

  onNameChange(name: string): void {
    this.formName.set(name);
    if (!this.editingSecret()) this.formCategory.set(detectSecretCategory(name));
  }

  onFormWorkspaceChange(workspaceId: string): void {
    this.formWorkspaceId.set(workspaceId);
    this.formProjectId.set(this.firstProjectOf(workspaceId));
  }

  fillStrongPassword(): void {
    this.formValue.set(
      this.vault.generatePassword({
        length: 24,
        includeUppercase: true,
        includeLowercase: true,
        includeNumbers: true,
        includeSymbols: true,
      }),
    );
    this.formShowValue.set(true);
  }

  async submitSecretForm(): Promise<void> {
    const name = this.formName().trim();
    const value = this.formValue().trim();
    const project = this.formScope() === 'project';
    if (!name) return this.formError.set('Please enter a secret key name.');
    if (!value) return this.formError.set('Please enter a secret value.');
    if (project && !this.formWorkspaceId()) {
      return this.formError.set('Please select a workspace for this project secret.');
    }
    if (project && !this.formProjectId()) {
      return this.formError.set('Please select a project for this project secret.');
    }
    const workspaceName = project
      ? this.workspaceStore.workspaces().find((w) => w.id === this.formWorkspaceId())?.name
      : undefined;
    const projectName = project
      ? this.projectStore.projects().find((p) => p.id === this.formProjectId())?.name
      : undefined;
    const changes: SecretChanges = {
      name,
      category: this.formCategory(),
      environment: this.formEnvironment(),
      username: this.formUsername().trim() || undefined,
      notes: this.formNotes().trim() || undefined,
      workspaceId: project ? this.formWorkspaceId() : undefined,
      projectId: project ? this.formProjectId() : undefined,
      workspaceName,
      projectName,
      isCloudSynced: project && this.formSyncCloud(),
    };
    this.formIsSaving.set(true);
    this.formError.set(null);
    try {
      const editing = this.editingSecret();
      if (editing) {
        const newValue = value !== editing.plainValue ? value : undefined;
        await this.vault.updateSecret(editing.id, changes, newValue);
      } else {
        await this.vault.saveSecret({
          ...changes,
          name,
          plainValue: value,
          syncWithProject: project && this.formSyncCloud(),
        });
      }
      this.showNewModal.set(false);
    } catch (e) {
      this.formError.set(errorText(e) || 'Failed to save secret.');
    } finally {
      this.formIsSaving.set(false);
    }
  }

  confirmDelete(record: VaultSecret): void {
    if (window.confirm(`Are you sure you want to delete "${record.name}" from Dev Vault?`)) {
      void this.vault.deleteSecret(record.id);
    }
  }

  copyValue(record: VaultSecret): void {
    void this.vault.copySecretWithAutoPurge(record.plainValue ?? '', record.name);
  }

  regenerate(): void {
    this.generatedPassword.set(
      this.vault.generatePassword({
        length: this.genLength(),
        includeUppercase: this.genUpper(),
        includeLowercase: this.genLower(),
        includeNumbers: this.genNumbers(),
        includeSymbols: this.genSymbols(),
      }),
    );
  }

  openGenerator(): void {
    this.regenerate();
    this.showGeneratorModal.set(true);
  }

  copyGenerated(): void {
    void this.vault.copySecretWithAutoPurge(this.generatedPassword(), 'Generated Password');
    this.showGeneratorModal.set(false);
  }

  useGenerated(): void {
    const password = this.generatedPassword();
    this.showGeneratorModal.set(false);
    if (!this.showNewModal()) this.openNewModal();
    this.formValue.set(password);
    this.formShowValue.set(true);
  }

  async exportEnv(): Promise<void> {
    const listed = this.filteredSecrets();
    const text = this.vault.exportAsEnv(listed);
    if (!text) {
      this.toast.showInfo('Export Notice', 'No valid secrets to export.');
      return;
    }
    await this.vault.copySecretWithAutoPurge(text, '.env export');
    this.toast.showSuccess(
      '.env Copied',
      `${listed.length} secrets formatted for .env copied to clipboard.`,
    );
  }

  async importFromActiveProject(): Promise<void> {
    const projects = this.importProjects();
    if (projects.length === 0) {
      this.toast.showInfo('No Projects', 'No projects found to sync secrets from.');
      return;
    }
    this.isImporting.set(true);
    try {
      let imported = 0;
      for (const project of projects) {
        const workspaceId = workspaceOf(project);
        const workspaceName =
          this.workspaceStore.workspaces().find((w) => w.id === workspaceId)?.name ?? '';
        try {
          imported += await this.vault.importFromProject(
            project.id,
            workspaceId,
            workspaceName,
            project.name,
          );
        } catch (e) {
          console.warn('[DevVault] Import skipped a project:', project.name, errorText(e));
        }
      }
      if (imported > 0) {
        this.toast.showSuccess(
          'Project Sync Completed',
          `Imported ${imported} secret(s) from project team storage.`,
        );
      } else {
        this.toast.showInfo('Project Sync', 'All project secrets are already in your Dev Vault.');
      }
    } catch (e) {
      console.error('[DevVault] Project sync failed:', errorText(e));
      this.toast.showError('Sync Failed', 'Could not sync project secrets.');
    } finally {
      this.isImporting.set(false);
    }
  }
}
