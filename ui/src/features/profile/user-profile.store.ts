import { Injectable, computed, effect, inject, signal, untracked } from '@angular/core';
import { AuthService } from '../../core/auth/auth.service';
import { SessionCleanup } from '../../core/auth/session-cleanup';
import { SessionUser } from '../../core/auth/session-user';
import { SuspensionStatus, isSuspendedAt } from '../../core/auth/suspension';
import { errorText } from '../../core/native/invoke-native';
import { KeyValueStore, StorageBridge } from '../../core/storage/storage-bridge';
import { AiKeyVault } from './ai-key-vault';
import { AiKeyRecord, AiSettings, migrateAiSettings, withoutKeyValues } from './ai-settings';
import {
  OnboardingPreferences,
  UserProfile,
  defaultProfile,
  normaliseRole,
  robotAvatar,
} from './profile.model';

const TAG = '[UserProfileStore]';
export const LEGACY_PROFILE_FILE = 'nodara_user_profile.bin';
export const profileFile = (userId: string) => `nodara_user_profile_${userId}.bin`;
export const profileMirrorKey = (userId: string) => `nodara-user-profile_${userId}`;
/** The mirror key of versions that kept one profile for everybody. */
const LEGACY_MIRROR_KEY = 'nodara-user-profile';
const PROFILE_KEY = 'profile';

type StoredProfile = Partial<UserProfile> & { aiApiKey?: unknown };

/**
 * The signed-in user's profile, one per user id on this device: a store file of its own, a
 * local-storage mirror without key values, and the service's copy merged in. AI key values never
 * live here: they are moved to `AiKeyVault` when an older profile still carries them.
 */
@Injectable({ providedIn: 'root' })
export class UserProfileStore implements SessionCleanup {
  private readonly auth = inject(AuthService);
  private readonly storage = inject(StorageBridge);
  private readonly vault = inject(AiKeyVault);

  private readonly state = signal<UserProfile>(defaultProfile());
  readonly profile = this.state.asReadonly();
  readonly isSuspended = computed(() => isSuspendedAt(this.state().suspensionStatus, Date.now()));

  /** The user whose file is open and whose changes persist; null before hydration ends. */
  private hydratedFor: string | null = null;
  private loading: { userId: string; done: Promise<void> } | null = null;
  private file: { userId: string; store: KeyValueStore } | null = null;
  /** Values an older profile carried that the protected store refused: written back, never lost. */
  private readonly unmovedKeys = new Map<string, string>();

  constructor() {
    effect(() => {
      const user = this.auth.currentUser();
      untracked(() => this.onUserChanged(user));
    });
  }

  private onUserChanged(user: SessionUser | null): void {
    if (!user) {
      this.reset();
      return;
    }
    if (this.hydratedFor !== user.id && this.loading?.userId !== user.id) void this.hydrate(user);
  }

  /** Resolves once the current user's profile is loaded; starts loading it if needed. */
  awaitHydration(): Promise<void> {
    const user = this.auth.currentUser();
    if (!user || this.hydratedFor === user.id) return Promise.resolve();
    if (this.loading?.userId === user.id) return this.loading.done;
    return this.hydrate(user);
  }

  /** The id of the user whose profile is loaded, or null. */
  hydratedUserId(): string | null {
    return this.hydratedFor;
  }

  private hydrate(user: SessionUser): Promise<void> {
    this.hydratedFor = null;
    const done = this.load(user).finally(() => {
      if (this.loading?.done === done) this.loading = null;
    });
    this.loading = { userId: user.id, done };
    return done;
  }

  private stillCurrent(user: SessionUser): boolean {
    return this.auth.currentUser()?.id === user.id && this.loading?.userId === user.id;
  }

  private async load(user: SessionUser): Promise<void> {
    this.unmovedKeys.clear();
    try {
      const store = this.fileOf(user.id);
      let stored = await store.get<StoredProfile>(PROFILE_KEY);
      if (!stored && (await this.adoptLegacyFile(store))) {
        stored = await store.get<StoredProfile>(PROFILE_KEY);
      }
      if (!this.stillCurrent(user)) return;
      const next =
        stored && typeof stored === 'object' ? this.fromStored(stored, user) : this.fresh(user);
      const moved = await this.moveKeyValues(user.id, next.aiSettings);
      if (!this.stillCurrent(user)) return;
      next.aiSettings = withoutKeyValues(next.aiSettings);
      this.state.set(next);
      this.hydratedFor = user.id;
      // Rewrite at once when plain values left the file (or an older shape was read).
      if (moved || stored) await this.persist(next);
    } catch (e) {
      console.error(`${TAG} Hydration failed`, errorText(e));
      if (this.stillCurrent(user)) this.hydratedFor = user.id;
    }
  }

  /** Moves the older single profile file into the user's own; true when there was one. */
  private async adoptLegacyFile(store: KeyValueStore): Promise<boolean> {
    const legacy = this.storage.open(LEGACY_PROFILE_FILE);
    const old = await legacy.get<StoredProfile>(PROFILE_KEY);
    if (!old) return false;
    await store.set(PROFILE_KEY, old);
    await store.save();
    await legacy.delete(PROFILE_KEY);
    await legacy.save();
    console.info(`${TAG} Moved the profile of the older single file`);
    return true;
  }

  private fromStored(stored: StoredProfile, user: SessionUser): UserProfile {
    const base = defaultProfile();
    const { aiApiKey, ...fields } = stored;
    return {
      ...base,
      ...fields,
      links: { ...(fields.links ?? {}) },
      onboardingPreferences: {
        ...base.onboardingPreferences,
        ...(fields.onboardingPreferences ?? {}),
      },
      suspensionStatus: { ...base.suspensionStatus, ...(fields.suspensionStatus ?? {}) },
      globalRole: normaliseRole(user.globalRole),
      aiSettings: migrateAiSettings(fields.aiSettings, aiApiKey),
    };
  }

  private fresh(user: SessionUser): UserProfile {
    return {
      ...defaultProfile(),
      name: user.name || 'Dev. Local',
      avatarUrl: user.avatarUrl || robotAvatar(user.id),
      globalRole: normaliseRole(user.globalRole),
    };
  }

  /** Moves plain key values into the vault; true when any value was found. */
  private async moveKeyValues(userId: string, settings: AiSettings): Promise<boolean> {
    const plain = settings.apiKeys.filter((k): k is AiKeyRecord & { key: string } => !!k.key);
    for (const record of plain) {
      if (!(await this.vault.set(userId, record.id, record.key))) {
        this.unmovedKeys.set(record.id, record.key);
      }
    }
    return plain.length > 0;
  }

  private fileOf(userId: string): KeyValueStore {
    if (this.file?.userId !== userId) {
      this.file = { userId, store: this.storage.open(profileFile(userId)) };
    }
    return this.file.store;
  }

  private reset(): void {
    this.loading = null;
    this.hydratedFor = null;
    this.file = null;
    this.unmovedKeys.clear();
    this.state.set(defaultProfile());
  }

  /** Logout: back to the defaults, no open file, no mirror of older versions left behind. */
  clear(): void {
    this.reset();
    this.vault.forgetVolatile();
    try {
      localStorage.removeItem(LEGACY_MIRROR_KEY);
    } catch {
      // Storage unavailable: nothing to remove.
    }
  }

  // ---- Changes ----

  updateProfile(partial: Partial<UserProfile>): void {
    this.commit({ ...this.state(), ...partial });
  }

  updateAvatar(url: string): void {
    this.updateProfile({ avatarUrl: url });
  }

  updateLinks(partial: Record<string, string>): void {
    this.updateProfile({ links: { ...this.state().links, ...partial } });
  }

  updateOnboardingPreferences(partial: Partial<OnboardingPreferences>): void {
    const current = this.state().onboardingPreferences;
    this.updateProfile({
      onboardingPreferences: {
        showOnboarding: partial.showOnboarding ?? current?.showOnboarding ?? true,
        hasCompletedTour: partial.hasCompletedTour ?? current?.hasCompletedTour ?? false,
      },
    });
  }

  /** AI settings are written through here so that no key value ever enters the profile. */
  updateAiSettings(settings: AiSettings): void {
    this.updateProfile({ aiSettings: withoutKeyValues(settings) });
  }

  /** Merges the service's copy of the profile. */
  syncWithCloud(serverProfile: unknown): void {
    try {
      if (!serverProfile || typeof serverProfile !== 'object') throw new Error('not an object');
      const server = serverProfile as Record<string, unknown>;
      const current = this.state();
      const next: UserProfile = { ...current };
      if (typeof server['linksJson'] === 'string' && server['linksJson']) {
        const parsed = JSON.parse(server['linksJson']) as unknown;
        if (parsed && typeof parsed === 'object' && !Array.isArray(parsed)) {
          next.links = { ...current.links, ...(parsed as Record<string, string>) };
        }
      }
      const suspension = server['suspensionStatus'];
      if (suspension && typeof suspension === 'object') {
        next.suspensionStatus = suspensionFrom(suspension as Record<string, unknown>);
      }
      next.globalRole = normaliseRole(
        server['globalRole'] ?? server['GlobalRole'] ?? this.auth.currentUser()?.globalRole,
      );
      const texts = ['name', 'email', 'avatarUrl', 'headline', 'readmeContent', 'alias'] as const;
      for (const field of texts) {
        if (typeof server[field] === 'string') next[field] = server[field] as string;
      }
      for (const field of ['isBetaTester', 'showContactsPublicly'] as const) {
        if (typeof server[field] === 'boolean') next[field] = server[field] as boolean;
      }
      this.commit(next);
    } catch (e) {
      console.error(`${TAG} Failed to merge cloud profile`, errorText(e));
    }
  }

  private commit(next: UserProfile): void {
    this.state.set(next);
    void this.persist(next);
  }

  /** Writes the profile to the user's file and mirror; only after that user's load ended. */
  private async persist(profile: UserProfile): Promise<void> {
    const userId = this.hydratedFor;
    if (!userId || this.file?.userId !== userId || this.auth.currentUser()?.id !== userId) return;
    const store = this.file.store;
    const safe: UserProfile = { ...profile, aiSettings: withoutKeyValues(profile.aiSettings) };
    try {
      localStorage.setItem(profileMirrorKey(userId), JSON.stringify(safe));
    } catch (e) {
      console.error(`${TAG} Failed to persist profile:`, errorText(e));
    }
    try {
      await store.set(PROFILE_KEY, this.withUnmovedKeys(safe));
      await store.save();
    } catch (e) {
      console.error(`${TAG} Failed to persist profile:`, errorText(e));
    }
  }

  /** Keeps in the file the plain values the protected store could not take yet, as they were. */
  private withUnmovedKeys(profile: UserProfile): UserProfile {
    if (!this.unmovedKeys.size) return profile;
    const apiKeys = profile.aiSettings.apiKeys.map((k) =>
      this.unmovedKeys.has(k.id) ? { ...k, key: this.unmovedKeys.get(k.id) } : k,
    );
    return { ...profile, aiSettings: { ...profile.aiSettings, apiKeys } };
  }
}

function suspensionFrom(raw: Record<string, unknown>): SuspensionStatus {
  const status: SuspensionStatus = {
    isSuspended: raw['isSuspended'] === true,
    reason: typeof raw['reason'] === 'string' ? raw['reason'] : '',
  };
  const end = raw['expiresAt'];
  if (typeof end === 'string' || typeof end === 'number') {
    const time = new Date(end);
    status.expiresAt = Number.isNaN(time.getTime()) ? String(end) : time.toISOString();
  }
  return status;
}
