import { DestroyRef, Injectable, computed, inject, signal } from '@angular/core';
import { Subject } from 'rxjs';
import { DialogBridge } from '../../core/native/dialog-bridge';
import { errorText, invokeNative } from '../../core/native/invoke-native';
import { GitSummary, NativeService } from '../../core/native/native.service';
import {
  CloudApi,
  DEFAULT_WORKSPACE_ID,
  EMPTY_WORKSPACE_ID,
  Serialized,
  UserScopedState,
  WorkspaceStore,
  logSingleCall,
  moveAndRenumber,
  settleDelete,
  sortByOrder,
} from '../workspaces';
import {
  ConfirmText,
  deleteFolderText,
  offloadText,
  removeFromWorkspaceText,
  removeRecordText,
} from './project-dialogs';
import { mergeProjects } from './project-merge';
import { PROJECT_RUNNER, ProjectLogLine } from './project-runner';
import {
  DEFAULT_IDE,
  NewProjectInput,
  Project,
  ProjectStatus,
  SWEEPER_TAB_ID,
  guessStackFromName,
  isBlank,
  joinPath,
  lastPathSegment,
  newProjectId,
  projectPayload,
} from './project.model';

/** 'list': the list or the tombstones changed (all four keys go); 'recent': the recent list only. */
type Group = 'list' | 'recent';
export type TerminalPanelState = 'normal' | 'minimized' | 'maximized';

const WORKSPACE_BATCH = 4;
const ALL_BATCH = 5;
const WORKSPACE_INTERVAL_MS = 3000;
const ALL_INTERVAL_MS = 5000;
const RECENT_LIMIT = 4;

/** The user's projects, their state on this machine and the operations that touch the disk. */
@Injectable({ providedIn: 'root' })
export class ProjectStore extends UserScopedState<Group> {
  private readonly api = inject(CloudApi);
  private readonly native = inject(NativeService);
  private readonly dialogs = inject(DialogBridge);
  private readonly runner = inject(PROJECT_RUNNER, { optional: true });

  protected readonly tag = '[ProjectStore]';
  protected readonly legacyFileName = 'nodara_projects.bin';
  protected readonly listKey = 'projects';
  protected readonly fileKeys = ['projects', 'deletedIds', 'ignoredRepoUrls', 'recentProjectIds'];

  private readonly list = signal<Project[]>([]);
  readonly deletedIds = signal<string[]>([]);
  readonly ignoredRepoUrls = signal<string[]>([]);
  readonly recentProjectIds = signal<string[]>([]);

  readonly openTerminalIds = signal<string[]>([]);
  readonly activeTerminalTabId = signal<string | null>(null);
  readonly terminalPanelState = signal<TerminalPanelState>('normal');
  readonly terminalTabLabels = signal<Record<string, string>>({});

  /** Lines for the projects' terminal tabs (download progress and failures). */
  readonly output = new Subject<ProjectLogLine>();

  readonly projects = computed(() => sortByOrder(this.list()));
  readonly runningProjectsCount = computed(
    () => this.list().filter((p) => p.status === 'running').length,
  );
  readonly activeTerminalProjectId = computed(() => {
    const id = this.activeTerminalTabId();
    return id && id !== SWEEPER_TAB_ID ? id : null;
  });

  private readonly recordJson = new WeakMap<Project, string>();
  private gitRefreshRunning = false;
  private lastGitRefreshStart = Number.NEGATIVE_INFINITY;

  constructor() {
    super();
    // Leaving a workspace (or losing it on the service) takes its projects off this device's
    // lists; their folders stay where they are.
    const sub = inject(WorkspaceStore).removals.subscribe(({ id, left }) => {
      if (left) this.forgetWorkspace(id);
    });
    inject(DestroyRef).onDestroy(() => sub.unsubscribe());
  }

  protected fileName(userId: string): string {
    return `nodara_projects_${userId}.bin`;
  }

  protected resetState(): void {
    this.list.set([]);
    this.deletedIds.set([]);
    this.ignoredRepoUrls.set([]);
    this.recentProjectIds.set([]);
    this.openTerminalIds.set([]);
    this.activeTerminalTabId.set(null);
    this.terminalPanelState.set('normal');
    this.terminalTabLabels.set({});
  }

  protected applyLoaded(values: Record<string, unknown>): void {
    const arr = <T>(v: unknown) => (Array.isArray(v) ? (v as T[]) : []);
    this.deletedIds.set(arr<string>(values['deletedIds']));
    this.ignoredRepoUrls.set(arr<string>(values['ignoredRepoUrls']));
    this.recentProjectIds.set(arr<string>(values['recentProjectIds']));
    const loaded = arr<Project>(values['projects']).map((p) => ({
      ...p,
      status: p.status === 'running' || p.status === 'cloning' ? ('idle' as const) : p.status,
      lastSyncedOrder:
        typeof p.lastSyncedOrder === 'number'
          ? p.lastSyncedOrder
          : typeof p.order === 'number'
            ? p.order
            : 0,
    }));
    this.list.set(loaded);
    void this.verifyProjectPaths(loaded);
  }

  protected entriesFor(groups: ReadonlySet<Group>): Record<string, unknown> {
    // Opening a project only reorders the recent list: the (large) project list stays as stored.
    if (!groups.has('list')) return { recentProjectIds: this.recentProjectIds() };
    const list = this.list();
    return {
      projects: new Serialized(list, () => this.listJson(list)),
      deletedIds: this.deletedIds(),
      ignoredRepoUrls: this.ignoredRepoUrls(),
      recentProjectIds: this.recentProjectIds(),
    };
  }

  /**
   * The list's JSON text, the same as `JSON.stringify(list)`. Records are replaced, never
   * changed in place, so the text of a record written before is reused: a change to one project
   * of thousands serialises that one again, not the whole list.
   */
  private listJson(list: readonly Project[]): string {
    const parts = list.map((p) => {
      let text = this.recordJson.get(p);
      if (text === undefined) {
        text = JSON.stringify(p);
        this.recordJson.set(p, text);
      }
      return text;
    });
    return `[${parts.join(',')}]`;
  }

  get(id: string): Project | undefined {
    return this.list().find((p) => p.id === id);
  }

  private setList(list: Project[]): void {
    this.list.set(list);
    this.persist('list');
  }

  /** Applies changes by id to the current list, so work that ran meanwhile is kept. */
  private patchMany(changes: ReadonlyMap<string, Partial<Project>>): void {
    if (!changes.size) return;
    this.setList(
      this.list().map((p) => (changes.has(p.id) ? { ...p, ...changes.get(p.id), id: p.id } : p)),
    );
  }

  private patch(id: string, partial: Partial<Project>): void {
    this.patchMany(new Map([[id, partial]]));
  }

  // ---- Creating and changing records ----

  async addProject(input: NewProjectInput): Promise<Project> {
    // A folder that cannot be checked (outside the desktop shell, or a native failure) is not
    // known to be there.
    const isCloned = await this.native.isProjectCloned(input.path).catch(() => false);
    const autoStack = !input.stack || input.stack === 'auto';
    let stack = autoStack ? 'unknown' : input.stack!;
    let isDirty = false;
    let needsPush = false;
    let repoUrl = input.repoUrl;
    if (isCloned) {
      try {
        if (autoStack) stack = await this.native.detectProjectStack(input.path);
        const git = await this.native.checkGitStatus(input.path);
        isDirty = git.is_dirty;
        needsPush = git.needs_push;
        if (!repoUrl) repoUrl = (await this.native.getGitRemote(input.path)) ?? undefined;
      } catch {
        console.error(`[ProjectStore] Failed to inspect existing path: ${input.path}`);
      }
    } else if ((input.type ?? 'local') !== 'remote') {
      console.warn(`[ProjectStore] Local path not found: ${input.path}`);
    }
    let ide = input.ide || 'none';
    if (ide === 'none' && !isBlank(input.path)) ide = DEFAULT_IDE;
    const order = this.list().reduce((max, p) => Math.max(max, (p.order ?? 0) + 1), 0);
    const project: Project = {
      id: this.unusedId(input.path),
      name: input.name,
      path: input.path,
      stack,
      status: 'idle',
      type: input.type || 'local',
      icon: input.icon,
      ide,
      workspaceId: input.workspaceId,
      isDirty,
      needsPush,
      isCloned,
      repoUrl: repoUrl || undefined,
      sshHost: input.sshHost,
      remotePath: input.remotePath,
      ...optionalText(input),
      order,
      lastSyncedOrder: order,
    };
    this.setList([...this.list(), project]);
    logSingleCall(this.api.addProject(projectPayload(project)), `project ${project.id}`);
    return project;
  }

  /**
   * A new id in the usual form. Imports add repositories with the same (empty) path one after the
   * other, often within one millisecond: a taken id moves on to the next millisecond instead of
   * making a second record under the first one's id.
   */
  private unusedId(path: string): string {
    const taken = new Set(this.list().map((p) => p.id));
    let now = Date.now();
    let id = newProjectId(path, now);
    while (taken.has(id)) id = newProjectId(path, ++now);
    return id;
  }

  updateProject(id: string, partial: Partial<Project>): void {
    const current = this.get(id);
    if (!current) return;
    const resolved: Partial<Project> = { ...partial };
    if (partial.stack !== undefined) {
      if (partial.stack !== 'auto') resolved.stack = partial.stack;
      else if (
        partial.name !== undefined &&
        partial.name !== current.name &&
        current.stack === 'unknown'
      )
        resolved.stack = guessStackFromName(partial.name);
      else resolved.stack = current.stack;
    }
    const pathChanged = partial.path !== undefined && partial.path !== current.path;
    const local: Partial<Project> = {};
    if (pathChanged) {
      local.isCloned = !isBlank(partial.path);
      const ide = resolved.ide ?? current.ide;
      if (local.isCloned && (!ide || ide === 'none')) local.ide = DEFAULT_IDE;
    }
    this.patch(id, { ...resolved, ...local });
    logSingleCall(this.api.updateProject(id, projectPayload(resolved)), `project ${id}`);
    if (pathChanged && !isBlank(partial.path)) {
      const path = partial.path!;
      void this.native.isProjectCloned(path).then(
        (exists) => {
          const now = this.get(id);
          if (now && now.path === path && now.isCloned !== exists)
            this.patch(id, { isCloned: exists });
        },
        () => undefined, // Unknown: the record keeps what it had.
      );
    }
  }

  /** Local merge only. */
  updateProjectState(id: string, partial: Partial<Project>): void {
    this.patch(id, partial);
  }

  setProjectStatus(id: string, status: ProjectStatus): void {
    this.patch(id, { status });
  }

  moveProject(id: string, workspaceId: string): void {
    if (!this.get(id)) return;
    this.patch(id, { workspaceId });
    logSingleCall(this.api.updateProject(id, { workspaceId }), `project ${id}`);
  }

  reorderProjects(workspaceId: string, from: number, to: number): void {
    const inWorkspace = this.projects().filter((p) => workspaceOf(p) === workspaceId);
    const numbers = moveAndRenumber(inWorkspace, from, to);
    if (!numbers) return;
    const changed = inWorkspace.filter((p) => (p.order ?? 0) !== numbers.get(p.id));
    this.patchMany(new Map(changed.map((p) => [p.id, { order: numbers.get(p.id)! }])));
    for (const p of changed) {
      const order = numbers.get(p.id)!;
      const request = this.api.updateProject(p.id, { order });
      request.then(
        () => this.markOrderSynced(new Map([[p.id, order]])),
        () => undefined,
      );
      logSingleCall(request, `project ${p.id}`);
    }
  }

  /** Records that the service now has these orders (unless the order moved again meanwhile). */
  markOrderSynced(orders: ReadonlyMap<string, number>): void {
    const changes = new Map<string, Partial<Project>>();
    for (const p of this.list()) {
      const order = orders.get(p.id);
      if (order !== undefined && (p.order ?? 0) === order && p.lastSyncedOrder !== order) {
        changes.set(p.id, { lastSyncedOrder: order });
      }
    }
    this.patchMany(changes);
  }

  trackProjectAccess(id: string): void {
    this.recentProjectIds.update((ids) =>
      [id, ...ids.filter((x) => x !== id)].slice(0, RECENT_LIMIT),
    );
    this.persist('recent');
  }

  // ---- Removing records and folders ----

  /** A dialog that cannot be shown, or fails, counts as "no". */
  private async ask(text: ConfirmText): Promise<boolean> {
    try {
      return (
        (await this.dialogs.confirm(text.message, { title: text.title, kind: text.kind })) === true
      );
    } catch (e) {
      console.warn('[ProjectStore] Confirmation could not be shown:', errorText(e));
      return false;
    }
  }

  /** The folder's git state for a confirmation; null when it cannot be read. */
  private readGitStatus(path: string): Promise<GitSummary | null> {
    return this.native.checkGitStatus(path).catch((e) => {
      console.warn('[ProjectStore] Could not read the git status of', path, errorText(e));
      return null;
    });
  }

  private hasFolder(p: Project): boolean {
    return p.isCloned !== false && !isBlank(p.path);
  }

  async safeDeleteProject(id: string): Promise<boolean> {
    const project = this.get(id);
    if (!project) return false;
    if (!this.hasFolder(project)) {
      if (!(await this.ask(removeRecordText(project)))) return false;
      this.dropRecord(id);
      return true;
    }
    const status = await this.readGitStatus(project.path);
    if (!(await this.ask(deleteFolderText(project, status)))) return false;
    try {
      await this.native.deleteProjectFolder(project.path);
    } catch {
      return false;
    }
    this.dropRecord(id);
    return true;
  }

  async offloadProject(id: string): Promise<boolean> {
    const project = this.get(id);
    if (!project || !project.isCloned || isBlank(project.path)) return false;
    const status = await this.readGitStatus(project.path);
    if (!(await this.ask(offloadText(project, status)))) return false;
    await this.stopIfRunning(project);
    try {
      await this.native.deleteProjectFolder(project.path);
    } catch {
      return false;
    }
    this.patch(id, { isCloned: false, path: '', status: 'idle' });
    this.closeTerminalTab(id);
    return true;
  }

  async removeFromWorkspace(id: string): Promise<boolean> {
    const project = this.get(id);
    if (!project) return false;
    if (!(await this.ask(removeFromWorkspaceText(project)))) return false;
    await this.stopIfRunning(project);
    this.dropRecord(id);
    return true;
  }

  private async stopIfRunning(project: Project): Promise<void> {
    if (project.status !== 'running') return;
    try {
      await this.requireRunner().stop(project);
      this.setProjectStatus(project.id, 'idle');
    } catch (e) {
      console.error('[ProjectStore] Failed to stop project before removing it:', errorText(e));
    }
  }

  /** Drops the record with a tombstone until the service confirms the delete. */
  private dropRecord(id: string): void {
    const project = this.get(id);
    if (!project) return;
    this.removeProject(id);
    this.deletedIds.update((ids) => (ids.includes(id) ? ids : [...ids, id]));
    if (project.repoUrl && !this.ignoredRepoUrls().includes(project.repoUrl)) {
      this.ignoredRepoUrls.update((urls) => [...urls, project.repoUrl!]);
    }
    this.persist('list');
    const request = this.api.removeProject(id);
    void settleDelete(request).then((settled) => settled && this.removeTombstone(id));
    logSingleCall(request, `project ${id}`, true);
  }

  /** Local only: no tombstone, no request, no folder touched. */
  removeProject(id: string): void {
    if (!this.get(id)) return;
    this.setList(this.list().filter((p) => p.id !== id));
    if (this.openTerminalIds().includes(id)) this.closeTerminalTab(id);
    if (this.recentProjectIds().includes(id)) {
      this.recentProjectIds.update((ids) => ids.filter((x) => x !== id));
    }
  }

  /** Takes a workspace's projects off this device's lists (folders stay). */
  forgetWorkspace(workspaceId: string): void {
    for (const p of this.list().filter((x) => workspaceOf(x) === workspaceId))
      this.removeProject(p.id);
  }

  removeTombstone(id: string): void {
    if (!this.deletedIds().includes(id)) return;
    this.deletedIds.update((ids) => ids.filter((x) => x !== id));
    this.persist('list');
  }

  // ---- Downloading ----

  async cloneAndActivate(id: string): Promise<void> {
    const project = this.get(id);
    if (!project || project.isCloned) return;
    const hasSsh = !isBlank(project.sshHost) && !isBlank(project.remotePath);
    if (!hasSsh && isBlank(project.repoUrl)) {
      console.warn('[ProjectStore] No SSH host or repo URL configured for', id);
      return;
    }
    const previousPath = project.path;
    let base = project.path;
    if (isBlank(base)) {
      const choice = await this.dialogs.openFile({
        directory: true,
        title: `Select base folder to download "${project.name}"`,
      });
      const picked = Array.isArray(choice) ? choice[0] : choice;
      if (!picked) return;
      base = picked;
    }
    this.patch(id, { path: base, status: 'cloning' });
    this.openTerminalTab(id);

    if (hasSsh) {
      try {
        const folder = await this.copyOverSsh(id, project.sshHost!, project.remotePath!, base);
        this.patch(id, { path: folder, status: 'idle', isCloned: true });
        return;
      } catch (e) {
        this.log(id, errorText(e), 'error');
        if (isBlank(project.repoUrl)) {
          // The base folder is never left as the project's folder: a later delete would take it.
          this.patch(id, { path: previousPath, status: 'error' });
          return;
        }
      }
    }
    try {
      const folder = await this.native.cloneRepoToSubfolder(project.repoUrl!, base);
      this.patch(id, { path: folder, status: 'idle', isCloned: true });
    } catch (e) {
      this.log(id, errorText(e), 'error');
      this.patch(id, { path: previousPath, status: 'error' });
    }
  }

  /**
   * scp copies the remote folder into the base folder as its last segment; that subfolder (not
   * the base) becomes the project's folder.
   */
  private copyOverSsh(id: string, host: string, remotePath: string, base: string): Promise<string> {
    const unsafe = (v: string) => v.startsWith('-') || /[\r\n]/.test(v);
    if (unsafe(host) || unsafe(remotePath)) {
      return Promise.reject(
        new Error('[nodara] ✖ Refused SSH source: invalid host or remote path'),
      );
    }
    const segment = lastPathSegment(remotePath);
    if (!segment) {
      return Promise.reject(new Error('[nodara] ✖ The remote path must name a folder'));
    }
    const folder = joinPath(base, segment);
    return new Promise<string>((resolve, reject) => {
      this.native.sshCopy(host, remotePath, base).subscribe({
        next: (line) => this.log(id, line, 'stdout'),
        error: (e) => reject(e),
        complete: () => resolve(folder),
      });
    });
  }

  private log(projectId: string, text: string, type: ProjectLogLine['type']): void {
    this.output.next({ projectId, text, type, timestamp: Date.now() });
  }

  // ---- Running ----

  private requireRunner() {
    if (!this.runner) throw new Error('The project runner is not available');
    return this.runner;
  }

  async runProject(id: string): Promise<void> {
    const project = this.get(id);
    if (!project || project.status === 'running') return;
    this.openTerminalTab(id);
    if (project.stack === 'static') {
      try {
        await this.requireRunner().start(project);
      } catch {
        // A static site opens in the browser; there is no process state to record.
      }
      return;
    }
    this.setProjectStatus(id, 'running');
    try {
      await this.requireRunner().start(project);
    } catch (e) {
      console.error('[ProjectStore] Failed to run project:', errorText(e));
      this.setProjectStatus(id, 'error');
    }
  }

  async stopProject(id: string): Promise<void> {
    const project = this.get(id);
    if (!project) return;
    await this.requireRunner().stop(project);
    this.setProjectStatus(id, 'idle');
  }

  async openIde(id: string): Promise<void> {
    const project = this.get(id);
    if (!project) return;
    this.trackProjectAccess(id);
    try {
      await this.requireRunner().openIde(project);
    } catch (e) {
      this.openTerminalTab(id);
      throw e;
    }
  }

  // ---- State on disk ----

  /** Re-reads whether each folder exists; only changed flags are applied. */
  async verifyProjectPaths(list: readonly Project[] = this.list()): Promise<void> {
    const checked = list.filter((p) => p.isCloned || p.type === 'local');
    // A check that failed answers nothing: that project keeps its last known flag.
    const answers = await Promise.all(
      checked.map((p) => this.native.isProjectCloned(p.path).catch(() => null)),
    );
    const changes = new Map<string, Partial<Project>>();
    checked.forEach((p, i) => {
      const now = this.get(p.id);
      if (answers[i] !== null && now && now.path === p.path && now.isCloned !== answers[i]) {
        changes.set(p.id, { isCloned: answers[i] });
      }
    });
    this.patchMany(changes);
  }

  verifyWorkspaceGitStatuses(workspaceId: string | null | undefined): Promise<void> {
    if (!workspaceId) return Promise.resolve();
    return this.refreshGitState(
      (p) => workspaceOf(p) === workspaceId,
      WORKSPACE_BATCH,
      WORKSPACE_INTERVAL_MS,
    );
  }

  verifyAllGitStatuses(): Promise<void> {
    return this.refreshGitState(() => true, ALL_BATCH, ALL_INTERVAL_MS);
  }

  /**
   * One refresh at a time, and not again within the minimum interval of the last start; the
   * status checks run a few at a time and their changes land in one update at the end.
   */
  private async refreshGitState(
    include: (p: Project) => boolean,
    batchSize: number,
    minIntervalMs: number,
  ): Promise<void> {
    const now = Date.now();
    if (this.gitRefreshRunning || now - this.lastGitRefreshStart < minIntervalMs) return;
    this.gitRefreshRunning = true;
    this.lastGitRefreshStart = now;
    try {
      const targets = this.list().filter((p) => include(p) && p.isCloned && !isBlank(p.path));
      const changes = new Map<string, Partial<Project>>();
      for (let i = 0; i < targets.length; i += batchSize) {
        await Promise.all(
          targets.slice(i, i + batchSize).map(async (p) => {
            try {
              const s = await invokeNative<GitSummary>('check_git_status', { path: p.path });
              if (s.is_dirty !== p.isDirty || s.needs_push !== p.needsPush) {
                changes.set(p.id, { isDirty: s.is_dirty, needsPush: s.needs_push });
              }
            } catch {
              // A project whose status cannot be read keeps its last known state.
            }
          }),
        );
      }
      this.patchMany(changes);
    } finally {
      this.gitRefreshRunning = false;
    }
  }

  // ---- Terminal tabs ----

  openTerminalTab(id: string, label?: string): void {
    if (label !== undefined) this.terminalTabLabels.update((l) => ({ ...l, [id]: label }));
    const open = this.openTerminalIds();
    if (!open.includes(id)) {
      this.openTerminalIds.set([...open, id]);
      if (open.length === 0) this.terminalPanelState.set('minimized');
    }
    this.activeTerminalTabId.set(id);
  }

  toggleTerminal(id: string): void {
    if (this.openTerminalIds().includes(id)) this.activeTerminalTabId.set(id);
    else this.openTerminalTab(id);
  }

  setActiveTerminalTab(id: string | null): void {
    this.activeTerminalTabId.set(id);
  }

  closeTerminalTab(id: string): void {
    const open = this.openTerminalIds();
    const at = open.indexOf(id);
    if (at < 0) return;
    const rest = open.filter((x) => x !== id);
    this.openTerminalIds.set(rest);
    if (this.activeTerminalTabId() === id) {
      this.activeTerminalTabId.set(at > 0 ? open[at - 1] : (rest[0] ?? null));
    }
    if (id !== SWEEPER_TAB_ID && this.get(id)) this.setProjectStatus(id, 'idle');
  }

  // ---- Full sync ----

  syncWithCloud(server: readonly Project[], deletedWorkspaceIds?: ReadonlySet<string>): string[] {
    const result = mergeProjects(
      this.list(),
      server,
      new Set(this.deletedIds()),
      deletedWorkspaceIds,
    );
    const { updated, inserted, deleted, localKept } = result.counts;
    console.info(
      `[ProjectStore] syncWithCloud: ${updated} updated, ${inserted} new, ${deleted} deleted, ${localKept} local.`,
    );
    this.setList(result.list);
    for (const id of result.removedIds) {
      if (this.openTerminalIds().includes(id)) this.closeTerminalTab(id);
    }
    return result.removedIds;
  }

  /** Moves projects with no workspace, or a placeholder one, into the given workspace. */
  migrateDefaultWorkspaceId(newId: string): number {
    const placeholders = [DEFAULT_WORKSPACE_ID, EMPTY_WORKSPACE_ID];
    const moving = this.list().filter((p) => placeholders.includes(workspaceOf(p)));
    this.patchMany(new Map(moving.map((p) => [p.id, { workspaceId: newId }])));
    return moving.length;
  }
}

export function workspaceOf(p: Project): string {
  return p.workspaceId || DEFAULT_WORKSPACE_ID;
}

function optionalText(input: NewProjectInput): Partial<Project> {
  const out: Partial<Project> = {};
  for (const key of [
    'productionUrl',
    'documentationUrl',
    'customStartCommand',
    'description',
  ] as const) {
    if (!isBlank(input[key])) out[key] = input[key];
  }
  return out;
}
