import { Injectable, inject } from '@angular/core';
import { AuthService } from '../../core/auth/auth.service';
import { errorText } from '../../core/native/invoke-native';
import { ToastService } from '../../core/toast/toast.service';
import {
  AiKeyRecord,
  AiKeyVault,
  AiSettings,
  UserProfileStore,
  defaultAiSettings,
} from '../profile';
import { AI_PROVIDER_HOSTS, AiApiError, callProvider } from './ai-providers';
import { commitMessagePrompt, sqlPrompt } from './prompts';

const MINUTE = 60_000;
/** How long a key that keeps failing rests, tier by tier. */
export const BACKOFF_TIERS = [5 * MINUTE, 30 * MINUTE, 3 * 60 * MINUTE, 24 * 60 * MINUTE];
const TIER_LABELS = ['5 minutes', '30 minutes', '3 hours', '24 hours'];
const FAILURES_BEFORE_PAUSE = 3;

export const NO_KEYS_ERROR = 'No AI API keys configured. Please configure them in AI Settings.';

interface BreakerEntry {
  failures: number;
  cooldownUntil: number;
  backoffTier: number;
}

/**
 * Turns a prompt into an answer with the user's provider keys: picks the active keys by mode,
 * rests keys that keep failing (circuit breaker), and drops keys the provider calls invalid.
 */
@Injectable({ providedIn: 'root' })
export class AiService {
  private readonly profile = inject(UserProfileStore);
  private readonly vault = inject(AiKeyVault);
  private readonly auth = inject(AuthService);
  private readonly toasts = inject(ToastService);
  private readonly hosts = inject(AI_PROVIDER_HOSTS);

  private roundRobinIndex = 0;
  private readonly breaker = new Map<string, BreakerEntry>();
  /** Replaceable for tests: the source of randomness of the "random" mode. */
  random: () => number = Math.random;

  async generateCommitMessage(diff: string): Promise<string> {
    if (!diff.trim()) return '';
    return this.executePrompt(commitMessagePrompt(diff));
  }

  async generateSql(request: string, schema: string): Promise<string> {
    if (!request.trim()) return '';
    return this.executePrompt(sqlPrompt(request, schema));
  }

  /**
   * The settings page's unlink of the AI integration: every key leaves the profile and its value
   * leaves the protected store.
   */
  async removeAllKeys(): Promise<void> {
    await this.profile.awaitHydration();
    const settings = this.profile.profile().aiSettings ?? defaultAiSettings();
    this.profile.updateAiSettings({ ...settings, apiKeys: [], activeKeyIds: [] });
    const userId = this.auth.currentUser()?.id;
    if (!userId) return;
    await Promise.all(
      settings.apiKeys.map((k) =>
        this.vault
          .delete(userId, k.id)
          .catch((e) =>
            console.error('[AiService] key not removed from the keyring', errorText(e)),
          ),
      ),
    );
  }

  async executePrompt(prompt: string): Promise<string> {
    await this.profile.awaitHydration();
    const settings = this.profile.profile().aiSettings ?? defaultAiSettings();
    const candidates = this.candidates(settings);
    const failures: string[] = [];
    for (const key of candidates) {
      try {
        const answer = await callProvider({
          provider: key.provider,
          key: (await this.valueOf(key)) ?? '',
          prompt,
          hosts: this.hosts,
          ollamaUrl: settings.ollamaUrl,
          ollamaModel: settings.ollamaModel,
        });
        this.breaker.delete(key.id);
        return answer;
      } catch (e) {
        const message = errorText(e);
        failures.push(`${key.name} (${key.provider}): ${message}`);
        console.warn('[AiService] provider failed', {
          provider: key.provider,
          name: key.name,
          message,
        });
        if (e instanceof AiApiError && (e.status === 401 || e.status === 403)) {
          this.disable(key);
        } else {
          this.recordFailure(key);
        }
      }
    }
    throw new Error(`All active AI providers failed:\n${failures.join('\n')}`);
  }

  /** The keys to try, in order: active ones not resting, arranged by the mode. */
  private candidates(settings: AiSettings): AiKeyRecord[] {
    const byId = new Map(settings.apiKeys.map((k) => [k.id, k]));
    const now = Date.now();
    let list = settings.activeKeyIds
      .map((id) => byId.get(id))
      .filter((k): k is AiKeyRecord => !!k)
      .filter((k) => (this.breaker.get(k.id)?.cooldownUntil ?? 0) <= now);
    if (!list.length) {
      if (!settings.apiKeys.length) throw new Error(NO_KEYS_ERROR);
      list = [settings.apiKeys[0]];
    }
    if (settings.activeKeyMode === 'random') {
      for (let i = list.length - 1; i > 0; i--) {
        const j = Math.floor(this.random() * (i + 1));
        [list[i], list[j]] = [list[j], list[i]];
      }
    } else if (settings.activeKeyMode === 'round-robin') {
      this.roundRobinIndex %= list.length;
      list = [...list.slice(this.roundRobinIndex), ...list.slice(0, this.roundRobinIndex)];
      this.roundRobinIndex += 1;
    }
    return list;
  }

  private async valueOf(key: AiKeyRecord): Promise<string | null> {
    const userId = this.auth.currentUser()?.id;
    if (!userId) return null;
    try {
      return await this.vault.get(userId, key.id);
    } catch (e) {
      throw new Error(`Could not read the key from the protected store: ${errorText(e)}`, {
        cause: e,
      });
    }
  }

  private disable(key: AiKeyRecord): void {
    const settings = this.profile.profile().aiSettings;
    this.profile.updateAiSettings({
      ...settings,
      activeKeyIds: settings.activeKeyIds.filter((id) => id !== key.id),
    });
    this.toasts.showError(
      'AI Key Disabled',
      `The key "${key.name}" is invalid or unauthorized and has been permanently disabled.`,
    );
  }

  private recordFailure(key: AiKeyRecord): void {
    const entry = this.breaker.get(key.id) ?? { failures: 0, cooldownUntil: 0, backoffTier: 0 };
    entry.failures += 1;
    if (entry.failures >= FAILURES_BEFORE_PAUSE) {
      const tier = Math.min(entry.backoffTier, BACKOFF_TIERS.length - 1);
      entry.cooldownUntil = Date.now() + BACKOFF_TIERS[tier];
      this.toasts.showError(
        'AI Key Paused',
        `The key "${key.name}" failed repeatedly. Paused for ${TIER_LABELS[tier]}.`,
      );
      entry.failures = 0;
      entry.backoffTier += 1;
    }
    this.breaker.set(key.id, entry);
  }
}

/** The text the git panel shows for an AI failure. */
export function parseAiError(error: unknown): string {
  const text = errorText(error).replace(/^Error: /, '');
  if (text.includes('quota')) {
    return 'API quota exceeded or rate limit reached. Please check your AI provider limits.';
  }
  if (text.includes('high demand') || text.includes('503')) {
    return 'Model is experiencing high demand. Please try again.';
  }
  return text;
}

/**
 * Whether the git panel may ask for a message without opening the AI settings first: judged by
 * the older single-provider choice, as before.
 */
export function hasConfiguredAiKey(
  settings: AiSettings | undefined,
  legacyGeminiKey?: unknown,
): boolean {
  const s = settings ?? defaultAiSettings();
  if (s.provider === 'ollama') return true;
  if (s.apiKeys.some((k) => k.provider === s.provider)) return true;
  return s.provider === 'gemini' && typeof legacyGeminiKey === 'string' && !!legacyGeminiKey;
}
