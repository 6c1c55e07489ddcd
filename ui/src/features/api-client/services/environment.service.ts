import { Injectable, computed, inject, signal } from '@angular/core';
import { errorText } from '../../../core/native/invoke-native';
import { VaultService } from '../../vault';
import { UserScopedState } from '../../workspaces';
import { ApiEnvironment } from '../core/api-request.model';
import { resolvePlaceholders } from '../core/placeholders';
import { EnvSecretStore, SecretValues } from './env-secret-store';

const TAG = '[ApiEnvironmentService]';

/** The environments as the file keeps them: secret values left out. */
function withoutSecretValues(list: readonly ApiEnvironment[]): ApiEnvironment[] {
  return list.map((env) => ({
    ...env,
    variables: env.variables.map((v) => (v.isSecret ? { ...v, value: '' } : v)),
  }));
}

function secretValuesOf(list: readonly ApiEnvironment[]): SecretValues {
  const out: SecretValues = {};
  for (const env of list) {
    env.variables.forEach((v, i) => {
      if (v.isSecret && v.value) (out[env.id] ??= {})[String(i)] = v.value;
    });
  }
  return out;
}

/**
 * The user's environments on this device and the active one; fills placeholders from the active
 * environment and the developer vault. Values of secret variables live in the protected store
 * (`EnvSecretStore`), never in the environments file.
 */
@Injectable({ providedIn: 'root' })
export class ApiEnvironmentService extends UserScopedState<'all'> {
  private readonly vault = inject(VaultService);
  private readonly secrets = inject(EnvSecretStore);

  protected readonly tag = TAG;
  protected readonly legacyFileName = null;
  protected readonly listKey = 'environments';
  protected readonly fileKeys = ['environments', 'activeEnvironmentId'] as const;

  readonly environments = signal<ApiEnvironment[]>([]);
  private readonly activeId = signal<string | null>(null);
  readonly activeEnvironment = computed(
    () => this.environments().find((e) => e.id === this.activeId()) ?? null,
  );

  /** Whether the protected values were read for the current user; writes wait for it. */
  private secretsReadFor: string | null = null;
  private lastSecretText = '{}';
  private secretWrites: Promise<void> = Promise.resolve();

  protected fileName(userId: string): string {
    return `nodara_api_envs_${userId}.bin`;
  }

  protected resetState(): void {
    this.environments.set([]);
    this.activeId.set(null);
    this.secretsReadFor = null;
    this.lastSecretText = '{}';
  }

  protected applyLoaded(values: Record<string, unknown>): void {
    const list = Array.isArray(values['environments'])
      ? (values['environments'] as ApiEnvironment[])
      : [];
    this.environments.set(list);
    const active = values['activeEnvironmentId'];
    this.activeId.set(
      typeof active === 'string' && list.some((e) => e.id === active) ? active : null,
    );
  }

  protected entriesFor(): Record<string, unknown> {
    return {
      environments: withoutSecretValues(this.environments()),
      activeEnvironmentId: this.activeId(),
    };
  }

  protected override follow(userId: string | null): Promise<void> {
    return super.follow(userId).then(() => (userId ? this.readSecrets(userId) : undefined));
  }

  /** Resolves when every queued write, secret values included, has been stored. */
  override async flushWrites(): Promise<void> {
    await super.flushWrites();
    await this.secretWrites;
  }

  setActiveEnvironment(id: string | null): void {
    const known = !!id && this.environments().some((e) => e.id === id);
    this.activeId.set(known ? id : null);
    this.changed();
  }

  addEnvironment(environment: ApiEnvironment): void {
    this.environments.update((list) => [...list, environment]);
    this.activeId.set(environment.id);
    this.changed();
  }

  updateEnvironment(id: string, patch: Partial<ApiEnvironment>): void {
    if (!this.environments().some((e) => e.id === id)) return;
    this.environments.update((list) => list.map((e) => (e.id === id ? { ...e, ...patch, id } : e)));
    this.changed();
  }

  removeEnvironment(id: string): void {
    this.environments.update((list) => list.filter((e) => e.id !== id));
    if (this.activeId() === id) this.activeId.set(null);
    this.changed();
  }

  resolveVariables(text: string): string {
    return resolvePlaceholders(text, this.activeEnvironment()?.variables ?? null, (name) =>
      this.vault.getSecretValue(name)?.trim(),
    );
  }

  private changed(): void {
    this.persist('all');
    this.queueSecretWrite();
  }

  private async readSecrets(userId: string): Promise<void> {
    if (this.secretsReadFor === userId || this.auth.currentUser()?.id !== userId) return;
    try {
      const stored = await this.secrets.read(userId);
      if (this.auth.currentUser()?.id !== userId) return;
      this.environments.update((list) =>
        list.map((env) => ({
          ...env,
          variables: env.variables.map((v, i) =>
            v.isSecret && !v.value ? { ...v, value: stored[env.id]?.[String(i)] ?? '' } : v,
          ),
        })),
      );
      this.lastSecretText = JSON.stringify(stored);
      this.secretsReadFor = userId;
      this.queueSecretWrite();
    } catch (e) {
      // Without the stored values nothing is written over them; edits stay in memory this run.
      console.warn(`${TAG} Secret values unavailable:`, errorText(e));
    }
  }

  private queueSecretWrite(): void {
    const userId = this.secretsReadFor;
    if (!userId || userId !== this.auth.currentUser()?.id) return;
    const values = secretValuesOf(this.environments());
    const text = JSON.stringify(values);
    if (text === this.lastSecretText) return;
    this.lastSecretText = text;
    this.secretWrites = this.secretWrites.then(async () => {
      if (this.secretsReadFor !== userId) return;
      try {
        await this.secrets.write(userId, values);
      } catch (e) {
        console.error(`${TAG} Persist failed`, errorText(e));
      }
    });
  }
}
