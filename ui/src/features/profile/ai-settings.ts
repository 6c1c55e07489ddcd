/** The AI providers a key can belong to. */
export type AiProvider = 'gemini' | 'openai' | 'anthropic' | 'groq' | 'ollama';
export type AiKeyMode = 'priority' | 'random' | 'round-robin';

export const AI_PROVIDERS: readonly AiProvider[] = [
  'gemini',
  'openai',
  'anthropic',
  'groq',
  'ollama',
];

/**
 * A key as the profile keeps it: the value itself rests in the device's protected store
 * (`AiKeyVault`). `key` is only ever present while reading a profile written by an older
 * version, before that value is moved.
 */
export interface AiKeyRecord {
  id: string;
  name: string;
  provider: AiProvider;
  key?: string;
}

export interface AiSettings {
  /** Older single-provider choice, still read by the "is a key configured" check. */
  provider: string;
  apiKeys: AiKeyRecord[];
  activeKeyIds: string[];
  activeKeyMode: AiKeyMode;
  ollamaUrl: string;
  ollamaModel: string;
}

export const DEFAULT_OLLAMA_URL = 'http://localhost:11434';
export const DEFAULT_OLLAMA_MODEL = 'llama3';

export function defaultAiSettings(): AiSettings {
  return {
    provider: 'gemini',
    apiKeys: [],
    activeKeyIds: [],
    activeKeyMode: 'priority',
    ollamaUrl: DEFAULT_OLLAMA_URL,
    ollamaModel: DEFAULT_OLLAMA_MODEL,
  };
}

const LEGACY_MAP_PROVIDERS: readonly AiProvider[] = ['gemini', 'openai', 'anthropic', 'groq'];
const MODES: readonly AiKeyMode[] = ['priority', 'random', 'round-robin'];

type StoredAiSettings = Partial<AiSettings> & {
  keys?: Record<string, unknown>;
  activeKeyId?: unknown;
};

function isProvider(v: unknown): v is AiProvider {
  return typeof v === 'string' && (AI_PROVIDERS as readonly string[]).includes(v);
}

/**
 * Brings stored AI settings of any older shape to the current one: a provider → key map becomes
 * key records, a single active id becomes a list, missing fields get their defaults, and a bare
 * Gemini key of the oldest profiles becomes a record unless a Gemini key exists.
 */
export function migrateAiSettings(
  stored: unknown,
  legacyGeminiKey: unknown,
  now: number = Date.now(),
): AiSettings {
  const raw: StoredAiSettings =
    stored && typeof stored === 'object' ? { ...(stored as StoredAiSettings) } : {};
  const settings: AiSettings = { ...defaultAiSettings(), ...raw } as AiSettings;
  delete (settings as StoredAiSettings).keys;
  delete (settings as StoredAiSettings).activeKeyId;
  settings.apiKeys = Array.isArray(raw.apiKeys)
    ? raw.apiKeys.filter((k) => k && typeof k.id === 'string' && isProvider(k.provider))
    : [];
  let activeIds: string[] | undefined = Array.isArray(raw.activeKeyIds)
    ? raw.activeKeyIds.filter((id): id is string => typeof id === 'string')
    : undefined;

  if (raw.keys && typeof raw.keys === 'object') {
    const migrated: AiKeyRecord[] = [];
    for (const provider of LEGACY_MAP_PROVIDERS) {
      const value = raw.keys[provider];
      if (typeof value !== 'string' || !value) continue;
      migrated.push({
        id: `legacy-${provider}-${now}`,
        name: `Legacy ${provider} Key`,
        provider,
        key: value,
      });
    }
    settings.apiKeys = [...settings.apiKeys, ...migrated];
    if (migrated.length) {
      const chosen = migrated.find((k) => k.provider === settings.provider) ?? migrated[0];
      activeIds = [chosen.id];
    }
  }
  if (activeIds === undefined && typeof raw.activeKeyId === 'string' && raw.activeKeyId) {
    activeIds = [raw.activeKeyId];
  }
  settings.activeKeyIds = activeIds ?? [];
  if (!MODES.includes(settings.activeKeyMode)) settings.activeKeyMode = 'priority';

  if (
    typeof legacyGeminiKey === 'string' &&
    legacyGeminiKey &&
    !settings.apiKeys.some((k) => k.provider === 'gemini')
  ) {
    settings.apiKeys.push({
      id: 'legacy-gemini',
      name: 'Legacy Gemini Key',
      provider: 'gemini',
      key: legacyGeminiKey,
    });
  }
  return settings;
}

/** The settings without any key value: what may be written anywhere but the protected store. */
export function withoutKeyValues(settings: AiSettings): AiSettings {
  return {
    ...settings,
    apiKeys: settings.apiKeys.map(({ id, name, provider }) => ({ id, name, provider })),
  };
}
