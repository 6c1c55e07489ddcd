import { provideHttpClientTesting } from '@angular/common/http/testing';
import { TestBed } from '@angular/core/testing';
import { BUILD_SETTINGS } from '../../environments/build-settings';
import { environment as testSettings } from '../../environments/environment.testing';
import { AuthService } from '../../core/auth/auth.service';
import { httpProviders } from '../../core/http/http-providers';
import { ToastService } from '../../core/toast/toast.service';
import {
  FakeAiProviders,
  ReceivedRequest,
  providerAnswer,
  startFakeAiProviders,
} from '../../testing/fake-ai-providers';
import { installFakeShell, removeFakeShell } from '../../testing/fake-shell';
import {
  AiKeyRecord,
  AiKeyVault,
  AiSettings,
  UserProfileStore,
  defaultAiSettings,
} from '../profile';
import { AI_PROVIDER_HOSTS } from './ai-providers';
import { AiService, BACKOFF_TIERS, NO_KEYS_ERROR } from './ai.service';

const b64url = (o: unknown) => btoa(JSON.stringify(o)).replace(/=+$/, '');
const TOKEN = `${b64url({ alg: 'HS256' })}.${b64url({ sub: 'u1' })}.sig`;

let fake: FakeAiProviders;
beforeAll(async () => (fake = await startFakeAiProviders()));
afterAll(() => fake.close());

async function setup(keys: (AiKeyRecord & { key: string })[], settings: Partial<AiSettings> = {}) {
  TestBed.configureTestingModule({
    providers: [
      { provide: BUILD_SETTINGS, useValue: testSettings },
      ...httpProviders,
      provideHttpClientTesting(),
      {
        provide: AI_PROVIDER_HOSTS,
        useValue: { gemini: fake.base, groq: fake.base, openai: fake.base, anthropic: fake.base },
      },
    ],
  });
  await TestBed.inject(AuthService).handleOAuthCallback(TOKEN);
  const profile = TestBed.inject(UserProfileStore);
  await profile.awaitHydration();
  const vault = TestBed.inject(AiKeyVault);
  for (const k of keys) await vault.set('u1', k.id, k.key);
  profile.updateAiSettings({
    ...defaultAiSettings(),
    ollamaUrl: `${fake.base}/`,
    apiKeys: keys,
    activeKeyIds: keys.map((k) => k.id),
    ...settings,
  });
  const toasts = TestBed.inject(ToastService);
  return { ai: TestBed.inject(AiService), profile, toasts };
}

const key = (id: string, provider: AiKeyRecord['provider'] = 'openai') => ({
  id,
  name: `Key ${id}`,
  provider,
  key: `secret-${id}`,
});
/** Which key a request was sent with. */
const keyOf = (r: ReceivedRequest) =>
  (r.headers['authorization'] ?? r.headers['x-api-key'] ?? r.headers['x-goog-api-key'] ?? '')
    .replace('Bearer ', '')
    .replace('secret-', '');

describe('AiService', () => {
  beforeEach(() => {
    localStorage.clear();
    installFakeShell();
    fake.requests.length = 0;
    fake.reply = (r) => ({ status: 200, body: providerAnswer(r.path, ` answer ${keyOf(r)} `) });
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  });
  afterEach(() => {
    removeFakeShell();
    vi.restoreAllMocks();
  });

  describe('provider requests', () => {
    const cases: {
      provider: AiKeyRecord['provider'];
      path: string;
      headers: Record<string, string>;
      body: unknown;
    }[] = [
      {
        provider: 'gemini',
        path: '/v1beta/models/gemini-2.5-flash:generateContent',
        headers: { 'x-goog-api-key': 'secret-k' },
        body: { contents: [{ parts: [{ text: 'Say hi' }] }] },
      },
      {
        provider: 'groq',
        path: '/openai/v1/chat/completions',
        headers: { authorization: 'Bearer secret-k' },
        body: { model: 'llama-3.1-8b-instant', messages: [{ role: 'user', content: 'Say hi' }] },
      },
      {
        provider: 'openai',
        path: '/v1/chat/completions',
        headers: { authorization: 'Bearer secret-k' },
        body: { model: 'gpt-4o-mini', messages: [{ role: 'user', content: 'Say hi' }] },
      },
      {
        provider: 'anthropic',
        path: '/v1/messages',
        headers: {
          'x-api-key': 'secret-k',
          'anthropic-version': '2023-06-01',
          'anthropic-dangerous-direct-browser-access': 'true',
        },
        body: {
          model: 'claude-3-haiku-20240307',
          max_tokens: 1024,
          messages: [{ role: 'user', content: 'Say hi' }],
        },
      },
      {
        provider: 'ollama',
        path: '/api/generate',
        headers: {},
        body: { model: 'codellama', prompt: 'Say hi', stream: false },
      },
    ];
    for (const c of cases) {
      it(`${c.provider}: posts the exact body and reads its answer`, async () => {
        const { ai } = await setup([key('k', c.provider)], { ollamaModel: 'codellama' });
        // Ollama takes no key: its answer names none.
        expect(await ai.executePrompt('Say hi')).toBe(
          c.provider === 'ollama' ? 'answer' : 'answer k',
        );
        expect(fake.requests).toHaveLength(1);
        const [sent] = fake.requests;
        expect(sent.method).toBe('POST');
        // The Ollama URL ends in "/": still one slash before the path. No key in any URL.
        expect(sent.path).toBe(c.path);
        expect(sent.headers).toMatchObject({ 'content-type': 'application/json', ...c.headers });
        expect(sent.body).toEqual(c.body);
      });
    }

    it.each([
      ['openai', { error: { message: 'Incorrect API key' } }, 'Incorrect API key'],
      ['anthropic', { oops: 1 }, 'Failed to communicate with Anthropic API'],
      ['gemini', 'not json at all', 'Failed to communicate with Gemini API'],
      ['ollama', { error: 'model "llama3" not found' }, 'model "llama3" not found'],
      ['ollama', {}, 'Failed to communicate with Ollama. Make sure it is running locally.'],
    ] as const)('%s refusing with %j fails with "%s"', async (provider, body, message) => {
      fake.reply = () => ({ status: 400, body });
      const { ai } = await setup([key('k', provider)]);
      await expect(ai.executePrompt('p')).rejects.toThrow(
        `All active AI providers failed:\nKey k (${provider}): ${message}`,
      );
    });

    it('a key without a value fails without a request', async () => {
      const { ai } = await setup([{ ...key('k', 'groq'), key: '' }]);
      await expect(ai.executePrompt('p')).rejects.toThrow(
        'Groq API Key is missing. Please configure it in AI Settings.',
      );
      expect(fake.requests).toEqual([]);
    });
  });

  describe('choosing keys', () => {
    it('fails plainly when there are no keys', async () => {
      const { ai } = await setup([]);
      await expect(ai.executePrompt('p')).rejects.toThrow(NO_KEYS_ERROR);
    });

    it('priority mode tries the active keys in order and stops at the first answer', async () => {
      fake.reply = (r) =>
        keyOf(r) === 'a'
          ? { status: 500, body: { error: { message: 'boom' } } }
          : { status: 200, body: providerAnswer(r.path, `answer ${keyOf(r)}`) };
      const { ai } = await setup([key('a'), key('b'), key('c')]);
      expect(await ai.executePrompt('p')).toBe('answer b');
      expect(fake.requests.map(keyOf)).toEqual(['a', 'b']);
    });

    it('round robin starts at the first key and rotates', async () => {
      const { ai } = await setup([key('a'), key('b'), key('c')], { activeKeyMode: 'round-robin' });
      const answers: string[] = [];
      for (let i = 0; i < 4; i++) answers.push(await ai.executePrompt('p'));
      expect(answers).toEqual(['answer a', 'answer b', 'answer c', 'answer a']);
    });

    it('random mode shuffles with Fisher–Yates from the last position down', async () => {
      fake.reply = () => ({ status: 500, body: {} });
      const { ai } = await setup([key('a'), key('b'), key('c')], { activeKeyMode: 'random' });
      // i=2 → j=floor(0.1*3)=0: [c,b,a]; i=1 → j=floor(0.9*2)=1: unchanged.
      const rolls = [0.1, 0.9];
      ai.random = () => rolls.shift()!;
      await expect(ai.executePrompt('p')).rejects.toThrow();
      expect(fake.requests.map(keyOf)).toEqual(['c', 'b', 'a']);
    });

    it('an inactive key is not used while an active one rests nowhere', async () => {
      const { ai } = await setup([key('a'), key('b')], { activeKeyIds: ['b'] });
      expect(await ai.executePrompt('p')).toBe('answer b');
    });
  });

  describe('circuit breaker', () => {
    it('pauses a key after three failures for 5 minutes, then 30 minutes the next time', async () => {
      let now = Date.parse('2026-01-01T00:00:00Z');
      vi.spyOn(Date, 'now').mockImplementation(() => now);
      fake.reply = (r) =>
        keyOf(r) === 'a'
          ? { status: 500, body: {} }
          : { status: 200, body: providerAnswer(r.path, `answer ${keyOf(r)}`) };
      const { ai, toasts } = await setup([key('a'), key('b')]);
      for (let i = 0; i < 3; i++) expect(await ai.executePrompt('p')).toBe('answer b');
      expect(toasts.toasts().map((t) => [t.title, t.message])).toEqual([
        ['AI Key Paused', 'The key "Key a" failed repeatedly. Paused for 5 minutes.'],
      ]);
      fake.requests.length = 0;
      await ai.executePrompt('p');
      expect(fake.requests.map(keyOf)).toEqual(['b']);

      now += BACKOFF_TIERS[0] + 1;
      for (let i = 0; i < 3; i++) await ai.executePrompt('p');
      expect(toasts.toasts().at(-1)!.message).toBe(
        'The key "Key a" failed repeatedly. Paused for 30 minutes.',
      );
    });

    it('with every active key paused, the first key is still tried', async () => {
      vi.spyOn(Date, 'now').mockReturnValue(Date.parse('2026-01-01T00:00:00Z'));
      let failing = true;
      fake.reply = (r) =>
        failing
          ? { status: 503, body: {} }
          : { status: 200, body: providerAnswer(r.path, `answer ${keyOf(r)}`) };
      const { ai } = await setup([key('a'), key('b')], { activeKeyIds: ['b'] });
      for (let i = 0; i < 3; i++) await expect(ai.executePrompt('p')).rejects.toThrow();
      failing = false;
      fake.requests.length = 0;
      expect(await ai.executePrompt('p')).toBe('answer a');
      expect(fake.requests.map(keyOf)).toEqual(['a']);
    });

    it.each([401, 403])('a %i disables the key at once and goes on', async (status) => {
      fake.reply = (r) =>
        keyOf(r) === 'a'
          ? { status, body: { error: { message: 'invalid x-api-key' } } }
          : { status: 200, body: providerAnswer(r.path, `answer ${keyOf(r)}`) };
      const { ai, profile, toasts } = await setup([key('a'), key('b')]);
      expect(await ai.executePrompt('p')).toBe('answer b');
      expect(profile.profile().aiSettings.activeKeyIds).toEqual(['b']);
      expect(toasts.toasts()[0]).toMatchObject({
        title: 'AI Key Disabled',
        message: 'The key "Key a" is invalid or unauthorized and has been permanently disabled.',
      });
    });
  });

  it('removing every key empties the lists and the keyring entries', async () => {
    const { ai, profile } = await setup([key('a'), key('b')]);
    await ai.removeAllKeys();
    expect(profile.profile().aiSettings).toMatchObject({ apiKeys: [], activeKeyIds: [] });
    const shell = window.__NODARA_SHELL__ as unknown as { credentials: Map<string, string> };
    expect([...shell.credentials.keys()].filter((k) => k.startsWith('nodara_ai_key_'))).toEqual([]);
  });

  it('writes a commit message and SQL with their prompts; empty input asks nobody', async () => {
    const { ai } = await setup([key('k', 'ollama')]);
    expect(await ai.generateCommitMessage('  \n ')).toBe('');
    expect(await ai.generateSql('', 'CREATE TABLE t(a)')).toBe('');
    expect(fake.requests).toEqual([]);

    await ai.generateCommitMessage('+added line');
    const commit = (fake.requests[0].body as { prompt: string }).prompt;
    expect(commit).toMatch(/^You are an expert developer\. Generate a highly concise/);
    expect(commit).toContain('no markdown formatting like ```.');
    expect(commit).toContain('(e.g., use "feat:" instead of "feat(scope):").');
    expect(commit.endsWith('\n\nDiff:\n+added line')).toBe(true);

    await ai.generateSql('all users', 'CREATE TABLE users(id)');
    const sql = (fake.requests[1].body as { prompt: string }).prompt;
    expect(sql).toContain(
      'Database Schema:\nCREATE TABLE users(id)\n\nUser Request: "all users"\n\n',
    );
    expect(sql.endsWith('Do not return JSON.')).toBe(true);
  });
});
