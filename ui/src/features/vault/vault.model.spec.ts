import {
  DECRYPTION_ERROR_TEXT,
  VaultSecret,
  detectSecretCategory,
  exportAsEnv,
  generatePassword,
  newSecretId,
} from './vault.model';

const record = (name: string, plainValue: string, extra: Partial<VaultSecret> = {}) =>
  ({ name, plainValue, ...extra }) as VaultSecret;

describe('detectSecretCategory', () => {
  it.each([
    ['DB_PASSWORD', 'database'],
    ['mongo_uri', 'database'],
    ['STRIPE_SECRET_KEY', 'payment'],
    ['STRIPE_WEBHOOK_SECRET', 'payment'],
    ['billing_account', 'payment'],
    ['SECRET_KEY', 'auth'],
    ['GITHUB_TOKEN', 'auth'],
    ['admin_pass', 'auth'],
    ['SSH_HOST', 'ssh'],
    ['TLS_CERT', 'ssh'],
    ['OPENAI_API_KEY', 'api_key'],
    ['GOOGLE_CLIENT_ID', 'api_key'],
    ['PORT', 'other'],
    ['', 'other'],
  ])('%s is %s', (name, category) => {
    expect(detectSecretCategory(name)).toBe(category);
  });
});

describe('generatePassword', () => {
  const all = {
    includeUppercase: true,
    includeLowercase: true,
    includeNumbers: true,
    includeSymbols: true,
  };
  const classes = [/[A-Z]/, /[a-z]/, /[0-9]/, /[!@#$%^&*()_+\-=[\]{}|;:,.<>?]/];

  it('gives the length asked for with one of each chosen class', () => {
    for (const length of [8, 24, 64]) {
      for (let run = 0; run < 20; run++) {
        const password = generatePassword({ length, ...all });
        expect(password).toHaveLength(length);
        classes.forEach((c) => expect(password).toMatch(c));
      }
    }
  });

  it('is never shorter than the number of chosen classes (length 2 with all four gives 4)', () => {
    const password = generatePassword({ length: 2, ...all });
    expect(password).toHaveLength(4);
    classes.forEach((c) => expect(password).toMatch(c));
  });

  it('keeps to the chosen classes, and uses letters and digits when none is chosen', () => {
    const digits = generatePassword({
      length: 30,
      includeUppercase: false,
      includeLowercase: false,
      includeNumbers: true,
      includeSymbols: false,
    });
    expect(digits).toMatch(/^[0-9]{30}$/);
    const none = generatePassword({
      length: 12,
      includeUppercase: false,
      includeLowercase: false,
      includeNumbers: false,
      includeSymbols: false,
    });
    expect(none).toMatch(/^[a-z0-9]{12}$/);
    expect(none).toMatch(/[a-z]/);
    expect(none).toMatch(/[0-9]/);
  });

  it('draws from the cryptographic generator it is given', () => {
    let n = 0;
    const counting = () => n++;
    expect(generatePassword({ length: 5, ...all, includeSymbols: false }, counting)).toHaveLength(
      5,
    );
    expect(n).toBeGreaterThan(5);
  });
});

describe('exportAsEnv', () => {
  it.each([
    ['plain', 'abc123', 'K=abc123'],
    ['a blank', 'two words', 'K="two words"'],
    ['an equals sign', 'a=b', 'K="a=b"'],
    ['a line feed', 'line1\nline2', 'K="line1\nline2"'],
    ['a double quote', 'say "hi"', 'K="say \\"hi\\""'],
    ['a tab', 'a\tb', 'K="a\tb"'],
    ['the word Error', 'ErrorBudget99', 'K=ErrorBudget99'],
  ])('a value with %s', (_, value, line) => {
    expect(exportAsEnv([record('K', value)])).toBe(line);
  });

  it('skips only records that did not decrypt or hold nothing, keeping the order', () => {
    const text = exportAsEnv([
      record('A', '1'),
      record('BROKEN', DECRYPTION_ERROR_TEXT, { decryptionFailed: true }),
      record('EMPTY', ''),
      record('B', 'Error: not really'),
    ]);
    expect(text).toBe('A=1\nB="Error: not really"');
    expect(exportAsEnv([record('X', DECRYPTION_ERROR_TEXT, { decryptionFailed: true })])).toBe('');
  });
});

describe('newSecretId', () => {
  it('is sec_, the time and five base-36 characters', () => {
    expect(newSecretId(1700000000000)).toMatch(/^sec_1700000000000_[a-z0-9]{5}$/);
  });
});
