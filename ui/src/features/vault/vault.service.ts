import { DestroyRef, Injectable, effect, inject, signal, untracked } from '@angular/core';
import { AuthService } from '../../core/auth/auth.service';
import { CryptoService } from '../../core/crypto/crypto.service';
import { errorText } from '../../core/native/invoke-native';
import { KeyValueStore, StorageBridge } from '../../core/storage/storage-bridge';
import { ToastService } from '../../core/toast/toast.service';
import { ProjectSecretService } from './project-secret.service';
import {
  DECRYPTION_ERROR_TEXT,
  PasswordOptions,
  SaveSecretInput,
  SecretChanges,
  VaultSecret,
  detectSecretCategory,
  exportAsEnv,
  generatePassword,
  newSecretId,
  storedForm,
} from './vault.model';

const TAG = '[VaultService]';
export const PURGE_SECONDS = 30;
const SECRETS_KEY = 'secrets';

function trimmedOrAbsent(value: string | undefined): string | undefined {
  const t = value?.trim();
  return t ? t : undefined;
}

/**
 * The personal vault: records sealed with the user's own public key in a per-user store file,
 * optionally shared with a project's team; clipboard copies that clear themselves.
 */
@Injectable({ providedIn: 'root' })
export class VaultService {
  private readonly auth = inject(AuthService);
  private readonly storage = inject(StorageBridge);
  private readonly crypto = inject(CryptoService);
  private readonly projectSecrets = inject(ProjectSecretService);
  private readonly toast = inject(ToastService);

  readonly secrets = signal<VaultSecret[]>([]);
  readonly isLoading = signal(false);
  readonly autoPurgeCountdown = signal<number | null>(null);
  readonly autoPurgeSecretName = signal<string | null>(null);

  private store: { userId: string; file: KeyValueStore } | null = null;
  private generation = 0;
  private countdownTimer: ReturnType<typeof setInterval> | null = null;
  private purgeTimer: ReturnType<typeof setTimeout> | null = null;

  constructor() {
    let followed: string | null | undefined;
    effect(() => {
      const id = this.auth.currentUser()?.id ?? null;
      untracked(() => {
        if (id === followed) return;
        const hadUser = followed !== undefined && followed !== null;
        followed = id;
        if (id) void this.loadSecrets();
        else if (hadUser) this.clear();
      });
    });
    inject(DestroyRef).onDestroy(() => this.stopPurgeTimers());
  }

  /** Forgets the signed-out user's records and open store. */
  clear(): void {
    this.generation++;
    this.store = null;
    this.secrets.set([]);
    this.isLoading.set(false);
  }

  private userId(): string {
    return this.auth.currentUser()?.id ?? 'default_local';
  }

  private file(): KeyValueStore {
    const userId = this.userId();
    if (this.store?.userId !== userId) {
      this.store = { userId, file: this.storage.open(`nodara_dev_vault_${userId}.bin`) };
    }
    return this.store.file;
  }

  async loadSecrets(): Promise<void> {
    const generation = ++this.generation;
    this.isLoading.set(true);
    try {
      const stored = (await this.file().get<VaultSecret[]>(SECRETS_KEY)) ?? [];
      const records = Array.isArray(stored) ? stored : [];
      const values = await this.crypto.decryptSecrets(
        records.map((r) => String(r.encryptedValue ?? '')),
      );
      const opened = records.map((record, i): VaultSecret => {
        const value = values[i];
        if (value.ok) return { ...record, plainValue: value.value, isRevealed: false };
        console.warn(TAG, `Could not decrypt "${record.name}":`, value.error);
        return {
          ...record,
          plainValue: DECRYPTION_ERROR_TEXT,
          decryptionFailed: true,
          isRevealed: false,
        };
      });
      if (generation === this.generation) this.secrets.set(opened);
    } catch (e) {
      console.error(TAG, 'Could not read the vault store:', errorText(e));
      this.toast.showError('Vault Error', 'Could not load vault secrets from storage.');
    } finally {
      if (generation === this.generation) this.isLoading.set(false);
    }
  }

  private async ownEnvelope(value: string): Promise<string> {
    const pair = await this.crypto.getOrGenerateKeyPair();
    return this.crypto.encryptSecret(pair.public_key_base64, value);
  }

  /** Shares with the project's team; a failure is a local-only save, said with an info toast. */
  private async shareWithTeam(projectId: string, name: string, value: string): Promise<boolean> {
    try {
      await this.projectSecrets.shareSecret(projectId, name, value, true);
      return true;
    } catch (e) {
      console.warn(TAG, 'Cloud sync failed:', errorText(e));
      this.toast.showInfo(
        'Cloud Sync Notice',
        'Could not sync with project team. Saved locally in vault.',
      );
      return false;
    }
  }

  async saveSecret(input: SaveSecretInput): Promise<VaultSecret> {
    const name = input.name.trim();
    if (!name) throw new Error('Secret key name cannot be empty.');
    if (!input.plainValue) throw new Error('Secret value cannot be empty.');
    const encryptedValue = await this.ownEnvelope(input.plainValue);
    let isCloudSynced = false;
    if (input.syncWithProject && input.projectId) {
      isCloudSynced = await this.shareWithTeam(input.projectId, name, input.plainValue);
    }
    const now = Date.now();
    const record: VaultSecret = {
      id: newSecretId(now),
      name,
      encryptedValue,
      plainValue: input.plainValue,
      category: input.category ?? detectSecretCategory(name),
      environment: input.environment ?? 'development',
      isRevealed: false,
      createdAt: now,
      updatedAt: now,
      isCloudSynced,
    };
    const username = trimmedOrAbsent(input.username);
    const notes = trimmedOrAbsent(input.notes);
    if (username) record.username = username;
    if (notes) record.notes = notes;
    for (const key of ['workspaceId', 'workspaceName', 'projectId', 'projectName'] as const) {
      if (input[key]) record[key] = input[key];
    }
    // Built from the current list only now, after every awaited step.
    this.secrets.set([
      record,
      ...this.secrets().filter(
        (s) => !(s.name === name && (s.projectId ?? null) === (record.projectId ?? null)),
      ),
    ]);
    await this.persist();
    this.toast.showSuccess('Secret Saved', `"${name}" has been safely encrypted in Dev Vault.`);
    return record;
  }

  async updateSecret(id: string, changes: SecretChanges, newValue?: string): Promise<void> {
    const old = this.secrets().find((s) => s.id === id);
    if (!old) return;
    const sealed = newValue !== undefined ? await this.ownEnvelope(newValue) : null;
    let updated: VaultSecret = {
      ...old,
      ...changes,
      ...(sealed !== null
        ? { encryptedValue: sealed, plainValue: newValue, decryptionFailed: false }
        : {}),
      updatedAt: Date.now(),
    };
    // A shared record whose value, name or project changed (or that was just marked shared) is
    // shared again, so the team never runs with a value the vault no longer holds.
    const reshare =
      updated.isCloudSynced &&
      !!updated.projectId &&
      (sealed !== null ||
        !old.isCloudSynced ||
        old.name !== updated.name ||
        old.projectId !== updated.projectId);
    if (reshare) {
      const value = updated.decryptionFailed ? null : (updated.plainValue ?? null);
      const shared =
        value !== null && value !== ''
          ? await this.shareWithTeam(updated.projectId!, updated.name, value)
          : (this.toast.showInfo(
              'Cloud Sync Notice',
              'Could not sync with project team. Saved locally in vault.',
            ),
            false);
      if (!shared) updated = { ...updated, isCloudSynced: false };
    }
    this.secrets.update((list) => list.map((s) => (s.id === id ? updated : s)));
    await this.persist();
    this.toast.showSuccess('Secret Updated', `Updated "${updated.name}" in Dev Vault.`);
  }

  async deleteSecret(id: string): Promise<void> {
    const doomed = this.secrets().find((s) => s.id === id);
    this.secrets.update((list) => list.filter((s) => s.id !== id));
    await this.persist();
    if (doomed)
      this.toast.showInfo('Secret Deleted', `"${doomed.name}" was removed from Dev Vault.`);
  }

  toggleReveal(id: string): void {
    this.secrets.update((list) =>
      list.map((s) => (s.id === id ? { ...s, isRevealed: !s.isRevealed } : s)),
    );
  }

  private async persist(): Promise<void> {
    const file = this.file();
    await file.set(SECRETS_KEY, this.secrets().map(storedForm));
    await file.save();
  }

  async copySecretWithAutoPurge(text: string, label: string): Promise<void> {
    const clipboard = navigator.clipboard;
    if (!clipboard?.writeText) {
      this.toast.showError('Clipboard Error', 'Clipboard API unavailable in this context.');
      return;
    }
    try {
      await clipboard.writeText(text);
    } catch (e) {
      console.error(TAG, 'Clipboard write failed:', errorText(e));
      this.toast.showError('Clipboard Error', 'Failed to copy secret to clipboard.');
      return;
    }
    this.toast.showSuccess('Secret Copied', `"${label}" copied. Clipboard auto-clears in 30s.`);
    this.stopPurgeTimers();
    this.autoPurgeCountdown.set(PURGE_SECONDS);
    this.autoPurgeSecretName.set(label);
    this.countdownTimer = setInterval(() => {
      const left = (this.autoPurgeCountdown() ?? 1) - 1;
      if (left > 0) {
        this.autoPurgeCountdown.set(left);
        return;
      }
      this.stopCountdown();
      this.resetPurgeState();
    }, 1000);
    this.purgeTimer = setTimeout(() => {
      this.purgeTimer = null;
      void this.purgeClipboard(text, label);
    }, PURGE_SECONDS * 1000);
  }

  private async purgeClipboard(text: string, label: string): Promise<void> {
    try {
      // Something the user copied since is left alone.
      if ((await navigator.clipboard.readText()) === text) {
        await navigator.clipboard.writeText('');
        this.toast.showInfo('Clipboard Purged', `Clipboard cleared for security ("${label}").`);
      }
    } catch {
      // Reading may not be permitted; nothing more can be done.
    }
    this.resetPurgeState();
  }

  private resetPurgeState(): void {
    this.autoPurgeCountdown.set(null);
    this.autoPurgeSecretName.set(null);
  }

  private stopCountdown(): void {
    if (this.countdownTimer !== null) clearInterval(this.countdownTimer);
    this.countdownTimer = null;
  }

  private stopPurgeTimers(): void {
    this.stopCountdown();
    if (this.purgeTimer !== null) clearTimeout(this.purgeTimer);
    this.purgeTimer = null;
  }

  generatePassword(options: PasswordOptions): string {
    return generatePassword(options);
  }

  exportAsEnv(records: readonly VaultSecret[]): string {
    return exportAsEnv(records);
  }

  async importFromProject(
    projectId: string,
    workspaceId: string,
    workspaceName: string,
    projectName: string,
  ): Promise<number> {
    try {
      const secrets = await this.projectSecrets.getDecryptedSecrets(projectId);
      let saved = 0;
      for (const secret of secrets) {
        const name = secret.keyName.trim();
        if (!name || !secret.value) continue;
        if (this.secrets().some((s) => s.name === name && s.projectId === projectId)) continue;
        await this.saveSecret({
          name,
          plainValue: secret.value,
          category: detectSecretCategory(name),
          environment: 'development',
          workspaceId,
          workspaceName,
          projectId,
          projectName,
          syncWithProject: false,
        });
        saved++;
      }
      return saved;
    } catch (e) {
      console.error(TAG, 'Import from project failed:', errorText(e));
      throw e;
    }
  }

  /** The value for {{vault.NAME}}; nothing for a record that does not open on this device. */
  getSecretValue(name: string): string | undefined {
    const lower = name.toLowerCase();
    const record = this.secrets().find((s) => s.name.toLowerCase() === lower);
    return record && !record.decryptionFailed ? record.plainValue : undefined;
  }
}
