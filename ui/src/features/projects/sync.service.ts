import { DestroyRef, Injectable, computed, inject, signal } from '@angular/core';
import { AuthService } from '../../core/auth/auth.service';
import { errorText } from '../../core/native/invoke-native';
import { ToastService } from '../../core/toast/toast.service';
import {
  CloudApi,
  CollectionRecord,
  CollectionRecordStore,
  DEFAULT_WORKSPACE_ID,
  Workspace,
  WorkspaceStore,
  formatLastSync,
  hasPendingOrder,
  isOffline,
  mainWorkspaceId,
  orderOf,
  settleDelete,
  statusOf,
  workspacePayload,
} from '../workspaces';
import { Project, projectPayload } from './project.model';
import { ProjectStore } from './project.store';
import { AFTER_FULL_SYNC, PROFILE_SYNC, RELOAD_INVITATIONS } from './sync-seams';

export type SyncStatus = 'idle' | 'syncing' | 'success' | 'error';

const SUCCESS_SHOWN_MS = 3000;
const ERROR_SHOWN_MS = 5000;
const LABEL_TICK_MS = 30_000;

/** Fields of the profile that the service keeps. */
export interface ProfileToPush {
  name?: string;
  email?: string;
  avatarUrl?: string;
  headline?: string;
  readmeContent?: string;
  links?: Record<string, string>;
  isBetaTester?: boolean;
  alias?: string;
  showContactsPublicly?: boolean;
}

interface SyncCounts {
  workspaces: number;
  projects: number;
  collections: number;
  uploadedWorkspaces: number;
  uploadedProjects: number;
  uploadedCollections: number;
  orders: number;
  deletions: number;
}

/** Keeps the workspace, project and collection stores in step with the service. */
@Injectable({ providedIn: 'root' })
export class SyncService {
  private readonly api = inject(CloudApi);
  private readonly auth = inject(AuthService);
  private readonly toasts = inject(ToastService);
  private readonly workspaces = inject(WorkspaceStore);
  private readonly projects = inject(ProjectStore);
  private readonly collections = inject(CollectionRecordStore);
  private readonly profile = inject(PROFILE_SYNC, { optional: true });
  private readonly afterSync = inject(AFTER_FULL_SYNC, { optional: true }) ?? [];
  private readonly reloadInvitations = inject(RELOAD_INVITATIONS, { optional: true });

  readonly syncStatus = signal<SyncStatus>('idle');
  readonly lastSyncAt = signal<number | null>(null);
  private readonly clock = signal(Date.now());
  readonly lastSyncLabel = computed(() => formatLastSync(this.lastSyncAt(), this.clock()));

  private running: Promise<void> | null = null;
  private statusTimer: ReturnType<typeof setTimeout> | null = null;

  constructor() {
    const tick = setInterval(() => this.clock.set(Date.now()), LABEL_TICK_MS);
    inject(DestroyRef).onDestroy(() => {
      clearInterval(tick);
      if (this.statusTimer) clearTimeout(this.statusTimer);
    });
  }

  /** The full two-way sync; a call while one runs joins it. */
  fetchAndSync(): Promise<void> {
    this.running ??= this.runFullSync().finally(() => (this.running = null));
    return this.running;
  }

  private settleStatus(status: 'success' | 'error', afterMs: number): void {
    this.syncStatus.set(status);
    if (this.statusTimer) clearTimeout(this.statusTimer);
    this.statusTimer = setTimeout(() => {
      this.statusTimer = null;
      if (this.syncStatus() === status) this.syncStatus.set('idle');
    }, afterMs);
  }

  private async runFullSync(): Promise<void> {
    this.syncStatus.set('syncing');
    if (this.statusTimer) clearTimeout(this.statusTimer);
    const userId = this.auth.currentUser()?.id ?? null;
    try {
      const entries = (await this.api.myWorkspaces<Project>()) ?? [];
      const serverWorkspaces: Workspace[] = [];
      const serverProjects: Project[] = [];
      const serverCollections: CollectionRecord[] = [];
      for (const entry of entries) {
        if (entry?.workspace) serverWorkspaces.push(entry.workspace);
        serverProjects.push(...(entry?.projects ?? []));
        serverCollections.push(...(entry?.collections ?? []));
      }
      const profilePull = this.pullProfile();

      await Promise.all([
        this.workspaces.awaitHydration(),
        this.projects.awaitHydration(),
        this.collections.awaitHydration(),
      ]);
      // An answer for a user who signed out (or was replaced) meanwhile must not reach the stores.
      if ((this.auth.currentUser()?.id ?? null) !== userId) {
        console.info('[SyncService] Session changed during sync — its answer is discarded');
        this.syncStatus.set('idle');
        return;
      }
      const removedWorkspaces = new Set(this.workspaces.syncWithCloud(serverWorkspaces));
      for (const w of serverWorkspaces) if (w.isDeleted) removedWorkspaces.add(w.id);
      this.projects.syncWithCloud(serverProjects, removedWorkspaces);
      this.collections.syncWithCloud(serverCollections, removedWorkspaces);

      this.settleMainWorkspace();

      const counts: SyncCounts = {
        workspaces: serverWorkspaces.filter((w) => !w.isDeleted).length,
        projects: serverProjects.filter((p) => !p.isDeleted).length,
        collections: serverCollections.filter((c) => !c.isDeleted).length,
        uploadedWorkspaces: 0,
        uploadedProjects: 0,
        uploadedCollections: 0,
        orders: 0,
        deletions: 0,
      };
      const listed = (records: { id: string }[]) => new Set(records.map((r) => r.id));
      await this.uploadMissing(listed(serverWorkspaces), listed(serverProjects), counts);
      await this.uploadOrders(counts);
      await this.settleTombstones(counts);
      const c = await this.collections.uploadAndSettle(listed(serverCollections));
      counts.uploadedCollections = c.uploaded;
      counts.deletions += c.deleted;
      await profilePull;

      this.lastSyncAt.set(Date.now());
      this.clock.set(Date.now());
      this.settleStatus('success', SUCCESS_SHOWN_MS);
      console.info(
        `[SyncService] ✅ Cloud sync complete — ${counts.workspaces} workspaces, ${counts.projects} projects, ${counts.collections} collections from the cloud; uploaded ${counts.uploadedWorkspaces} workspaces, ${counts.uploadedProjects} projects, ${counts.uploadedCollections} collections; ${counts.orders} orders; ${counts.deletions} deletions.`,
      );
      for (const follow of this.afterSync) {
        try {
          follow();
        } catch (e) {
          console.error('[SyncService] Follow-up after sync failed:', errorText(e));
        }
      }
    } catch (e) {
      if (isOffline(e)) {
        console.warn(
          '[SyncService] Backend server is unreachable (status 522/offline). Operating in local offline mode.',
        );
      } else {
        console.error('[SyncService] fetchAndSync failed:', errorText(e));
      }
      this.settleStatus('error', ERROR_SHOWN_MS);
    }
  }

  private async pullProfile(): Promise<void> {
    try {
      const serverProfile = await this.api.getUserProfile<unknown>();
      if (!this.profile) return;
      await this.profile.awaitHydration();
      this.profile.syncWithCloud(serverProfile);
    } catch (e) {
      if (statusOf(e) === 404) return;
      if (!isOffline(e)) console.error('[SyncService] Profile pull failed:', errorText(e));
    }
  }

  /**
   * A new account gets its main workspace; otherwise the placeholder becomes the main workspace
   * and projects without a workspace move into it.
   */
  private settleMainWorkspace(): void {
    const user = this.auth.currentUser();
    if (!user) return;
    const mainId = mainWorkspaceId(user.id);
    const real = this.workspaces.workspaces().filter((w) => w.id !== DEFAULT_WORKSPACE_ID);
    const hasPlaceholder = !!this.workspaces.get(DEFAULT_WORKSPACE_ID);
    if (real.length === 0 && !hasPlaceholder) {
      console.info('[SyncService] New account detected — creating default main workspace');
      this.workspaces.createDefaultWorkspace(mainId);
      this.projects.migrateDefaultWorkspaceId(mainId);
      return;
    }
    this.workspaces.migrateDefaultId(mainId);
    const moved = this.projects.migrateDefaultWorkspaceId(mainId);
    // Projects moved into a main workspace this device has never seen would be invisible.
    if (moved > 0 && !this.workspaces.get(mainId)) {
      const active = this.workspaces.activeId();
      this.workspaces.createDefaultWorkspace(mainId);
      if (this.workspaces.get(active)) this.workspaces.setActive(active);
    }
  }

  private async uploadMissing(
    serverWorkspaceIds: ReadonlySet<string>,
    serverProjectIds: ReadonlySet<string>,
    counts: SyncCounts,
  ): Promise<void> {
    const workspaces = this.workspaces
      .workspaces()
      .filter((w) => w.id !== DEFAULT_WORKSPACE_ID && !serverWorkspaceIds.has(w.id));
    counts.uploadedWorkspaces = await this.uploadBatch(
      workspaces.map(workspacePayload),
      (list) => this.api.addWorkspaces(list),
      (one) => this.api.addWorkspace(one),
      'workspace',
    );
    const projects = this.projects.projects().filter((p) => !serverProjectIds.has(p.id));
    counts.uploadedProjects = await this.uploadBatch(
      projects.map((p) => projectPayload(p)),
      (list) => this.api.addProjects(list),
      (one) => this.api.addProject(one),
      'project',
    );
  }

  /** One batch request; if it fails, one request per item. Answers how many reached the service. */
  private async uploadBatch<T extends { id?: string }>(
    items: T[],
    batch: (list: T[]) => Promise<unknown>,
    single: (item: T) => Promise<unknown>,
    kind: string,
  ): Promise<number> {
    if (!items.length) return 0;
    try {
      await batch(items);
      return items.length;
    } catch (e) {
      if (isOffline(e)) throw e;
      console.warn(
        `[SyncService] Batch upload of ${kind}s failed, sending one by one:`,
        errorText(e),
      );
    }
    let sent = 0;
    for (const item of items) {
      try {
        await single(item);
        sent++;
      } catch (e) {
        if (!isOffline(e))
          console.error(`[SyncService] Failed to push local ${kind} ${item.id}:`, errorText(e));
      }
    }
    return sent;
  }

  private async uploadOrders(counts: SyncCounts): Promise<void> {
    const pendingWorkspaces = this.workspaces
      .workspaces()
      .filter((w) => w.id !== DEFAULT_WORKSPACE_ID && hasPendingOrder(w));
    counts.orders += await this.uploadOrderBatch(
      pendingWorkspaces,
      (orders) => this.api.updateWorkspaceOrders(orders),
      (id, order) => this.api.updateWorkspace(id, { order }),
      (done) => this.workspaces.markOrderSynced(done),
      'workspace',
    );
    const pendingProjects = this.projects.projects().filter((p) => hasPendingOrder(p));
    counts.orders += await this.uploadOrderBatch(
      pendingProjects,
      (orders) => this.api.updateProjectOrders(orders),
      (id, order) => this.api.updateProject(id, { order }),
      (done) => this.projects.markOrderSynced(done),
      'project',
    );
  }

  private async uploadOrderBatch(
    pending: { id: string; order?: number }[],
    batch: (orders: Record<string, { order: number }>) => Promise<unknown>,
    single: (id: string, order: number) => Promise<unknown>,
    mark: (done: ReadonlyMap<string, number>) => void,
    kind: string,
  ): Promise<number> {
    if (!pending.length) return 0;
    const orders = new Map(pending.map((r) => [r.id, orderOf(r)]));
    try {
      await batch(Object.fromEntries([...orders].map(([id, order]) => [id, { order }])));
      mark(orders);
      return orders.size;
    } catch (e) {
      if (isOffline(e)) throw e;
      console.warn(
        `[SyncService] Batch order update of ${kind}s failed, sending one by one:`,
        errorText(e),
      );
    }
    let sent = 0;
    for (const [id, order] of orders) {
      try {
        await single(id, order);
        mark(new Map([[id, order]]));
        sent++;
      } catch (e) {
        if (!isOffline(e))
          console.error(`[SyncService] Failed to push the order of ${kind} ${id}:`, errorText(e));
      }
    }
    return sent;
  }

  private async settleTombstones(counts: SyncCounts): Promise<void> {
    for (const id of [...this.workspaces.deletedIds()]) {
      if (await settleDelete(this.api.removeWorkspace(id))) {
        this.workspaces.removeTombstone(id);
        counts.deletions++;
      }
    }
    for (const id of [...this.projects.deletedIds()]) {
      if (await settleDelete(this.api.removeProject(id))) {
        this.projects.removeTombstone(id);
        counts.deletions++;
      }
    }
  }

  // ---- Single-item calls (the stores send these themselves through CloudApi) ----

  addWorkspace(ws: Workspace) {
    return this.api.addWorkspace(workspacePayload(ws));
  }
  updateWorkspace(id: string, partial: Partial<Workspace>) {
    return this.api.updateWorkspace(id, partial);
  }
  removeWorkspace(id: string) {
    return this.api.removeWorkspace(id);
  }
  addProject(p: Project) {
    return this.api.addProject(projectPayload(p));
  }
  updateProject(id: string, partial: Partial<Project>) {
    return this.api.updateProject(id, projectPayload(partial));
  }
  removeProject(id: string) {
    return this.api.removeProject(id);
  }
  addCollection(c: CollectionRecord) {
    return this.api.addCollection(c);
  }
  updateCollection(id: string, c: CollectionRecord) {
    return this.api.updateCollection(id, c);
  }
  removeCollection(id: string) {
    return this.api.removeCollection(id);
  }

  // ---- Sharing and membership ----

  generateInviteCode(workspaceId: string) {
    return this.api.generateInviteCode(workspaceId);
  }
  joinWorkspace(code: string) {
    return this.api.joinWorkspace(code);
  }
  /** Leaves on the service and takes the workspace and its projects off this device. */
  async leaveWorkspace(id: string): Promise<void> {
    await this.api.leaveWorkspace(id);
    this.workspaces.forget(id);
  }
  getWorkspaceMembers(id: string) {
    return this.api.getWorkspaceMembers(id);
  }
  removeMember(id: string, userId: string) {
    return this.api.removeMember(id, userId);
  }
  updateMemberRole(id: string, userId: string, role: string) {
    return this.api.updateMemberRole(id, userId, role);
  }
  inviteMember(id: string, body: object) {
    return this.api.inviteMember(id, body);
  }
  inviteByAlias(id: string, alias: string) {
    return this.api.inviteByAlias(id, alias);
  }
  updateWorkspaceShareStatus(id: string, isShared: boolean) {
    return this.api.updateWorkspaceShareStatus(id, isShared);
  }
  getGithubRepos() {
    return this.api.getGithubRepos();
  }

  /** Sends the profile fields the service keeps; device-only settings never leave. */
  pushUserProfile(profile: ProfileToPush): Promise<unknown> {
    const links = profile.links ?? {};
    return this.api.putUserProfile({
      name: profile.name ?? '',
      email: profile.email,
      avatarUrl: profile.avatarUrl,
      headline: profile.headline,
      readmeContent: profile.readmeContent,
      linksJson: Object.keys(links).length ? JSON.stringify(links) : '{}',
      isBetaTester: profile.isBetaTester,
      alias: profile.alias,
      // The profile page's switch is only kept if the service hears about it.
      showContactsPublicly: profile.showContactsPublicly,
    });
  }

  // ---- Server events ----

  /** Reacts to an invitation event of the update service's stream. */
  handleInvitationEvent(name: string, payload: unknown): void {
    const data = (payload && typeof payload === 'object' ? payload : {}) as Record<string, unknown>;
    const text = (key: string) => String(data[key] ?? '');
    switch (name) {
      case 'workspace_invitation_received':
        this.toasts.showSuccess(
          'Workspace Invitation',
          `${text('inviterName')} invited you to join "${text('workspaceName')}"`,
        );
        this.reloadInvitations?.();
        break;
      case 'workspace_invitation_accepted':
        this.toasts.showSuccess(
          'Invitation Accepted',
          `${text('userName')} joined "${text('workspaceName')}"`,
        );
        void this.fetchAndSync();
        break;
      case 'workspace_invitation_cancelled':
      case 'workspace_invitations_changed':
        this.reloadInvitations?.();
        break;
    }
  }
}
