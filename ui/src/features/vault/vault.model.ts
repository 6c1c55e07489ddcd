export type SecretCategory = 'api_key' | 'database' | 'auth' | 'payment' | 'ssh' | 'other';
export type SecretEnvironment = 'development' | 'staging' | 'production' | 'global';

export interface VaultSecret {
  id: string;
  name: string;
  encryptedValue: string;
  /** In memory only. */
  plainValue?: string;
  /** In memory only: the envelope did not open on this device (an older device key). */
  decryptionFailed?: boolean;
  category: SecretCategory;
  environment: SecretEnvironment;
  username?: string;
  notes?: string;
  isRevealed: boolean;
  createdAt: number;
  updatedAt: number;
  workspaceId?: string;
  workspaceName?: string;
  projectId?: string;
  projectName?: string;
  isCloudSynced: boolean;
}

export interface SaveSecretInput {
  name: string;
  plainValue: string;
  category?: SecretCategory;
  environment?: SecretEnvironment;
  username?: string;
  notes?: string;
  workspaceId?: string;
  workspaceName?: string;
  projectId?: string;
  projectName?: string;
  syncWithProject?: boolean;
}

export type SecretChanges = Partial<
  Pick<
    VaultSecret,
    | 'name'
    | 'category'
    | 'environment'
    | 'username'
    | 'notes'
    | 'workspaceId'
    | 'workspaceName'
    | 'projectId'
    | 'projectName'
    | 'isCloudSynced'
  >
>;

export interface PasswordOptions {
  length: number;
  includeUppercase: boolean;
  includeLowercase: boolean;
  includeNumbers: boolean;
  includeSymbols: boolean;
}

export const DECRYPTION_ERROR_TEXT = '*** Decryption Error ***';

const CATEGORY_RULES: readonly [readonly string[], SecretCategory][] = [
  [['DATABASE', 'DB_', 'POSTGRES', 'MONGO', 'REDIS', 'MYSQL'], 'database'],
  [['STRIPE', 'PAYPAL', 'PAYMENT', 'BILLING'], 'payment'],
  [['TOKEN', 'JWT', 'AUTH', 'PASSWORD', 'SECRET', 'PASS'], 'auth'],
  [['SSH', 'CERT', 'PRIVATE_KEY', 'KEY_PAIR'], 'ssh'],
  [['KEY', 'API', 'CLIENT_ID', 'SECRET_KEY'], 'api_key'],
];

/** The category a key name suggests; the first matching rule wins. */
export function detectSecretCategory(name: string): SecretCategory {
  const upper = name.toUpperCase();
  for (const [words, category] of CATEGORY_RULES) {
    if (words.some((w) => upper.includes(w))) return category;
  }
  return 'other';
}

const SETS = {
  upper: 'ABCDEFGHIJKLMNOPQRSTUVWXYZ',
  lower: 'abcdefghijklmnopqrstuvwxyz',
  digits: '0123456789',
  symbols: '!@#$%^&*()_+-=[]{}|;:,.<>?',
};

/** A 32-bit value from the cryptographic random generator. */
export type RandomSource = () => number;

export const cryptoRandom: RandomSource = () => crypto.getRandomValues(new Uint32Array(1))[0];

/**
 * A password with at least one character of every chosen class; at least as long as the number
 * of chosen classes (so length 2 with all four gives four characters).
 */
export function generatePassword(options: PasswordOptions, random = cryptoRandom): string {
  let sets = [
    options.includeUppercase && SETS.upper,
    options.includeLowercase && SETS.lower,
    options.includeNumbers && SETS.digits,
    options.includeSymbols && SETS.symbols,
  ].filter((s): s is string => !!s);
  if (sets.length === 0) sets = [SETS.lower, SETS.digits];
  const pool = sets.join('');
  const chars = sets.map((set) => set[random() % set.length]);
  const total = Math.max(Math.floor(options.length) || 0, chars.length);
  while (chars.length < total) chars.push(pool[random() % pool.length]);
  for (let h = chars.length - 1; h > 0; h--) {
    const j = random() % (h + 1);
    [chars[h], chars[j]] = [chars[j], chars[h]];
  }
  return chars.join('');
}

function envValue(value: string): string {
  return /[ \t\r\n"=]/.test(value) ? `"${value.replace(/"/g, '\\"')}"` : value;
}

/**
 * The records as .env lines, in the given order. Only records whose value could not be decrypted
 * (or that have none) are left out; a value that merely contains the word "Error" is kept.
 */
export function exportAsEnv(records: readonly VaultSecret[]): string {
  return records
    .filter((r) => !r.decryptionFailed && !!r.plainValue)
    .map((r) => `${r.name}=${envValue(r.plainValue!)}`)
    .join('\n');
}

const ID_CHARS = 'abcdefghijklmnopqrstuvwxyz0123456789';

export function newSecretId(now = Date.now(), random = cryptoRandom): string {
  let suffix = '';
  for (let i = 0; i < 5; i++) suffix += ID_CHARS[random() % ID_CHARS.length];
  return `sec_${now}_${suffix}`;
}

/** The stored form: no value in the clear, never revealed. */
export function storedForm(record: VaultSecret): VaultSecret {
  const copy: VaultSecret = { ...record, isRevealed: false };
  delete copy.plainValue;
  delete copy.decryptionFailed;
  return copy;
}

export interface VaultFilters {
  query: string;
  category: SecretCategory | 'all';
  environment: SecretEnvironment | 'all';
  workspaceId: string;
}

/** The records in stored order that match every filter; the text matches name, username or notes. */
export function filterSecrets(
  records: readonly VaultSecret[],
  filters: VaultFilters,
): VaultSecret[] {
  const query = filters.query.trim().toLowerCase();
  const { category, environment, workspaceId } = filters;
  return records.filter(
    (s) =>
      (!query ||
        s.name.toLowerCase().includes(query) ||
        (s.username ?? '').toLowerCase().includes(query) ||
        (s.notes ?? '').toLowerCase().includes(query)) &&
      (category === 'all' || s.category === category) &&
      (environment === 'all' || s.environment === environment) &&
      (workspaceId === 'all' || s.workspaceId === workspaceId),
  );
}
