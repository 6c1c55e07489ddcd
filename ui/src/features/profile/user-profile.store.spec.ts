import { provideHttpClientTesting } from '@angular/common/http/testing';
import { TestBed } from '@angular/core/testing';
import { BUILD_SETTINGS } from '../../environments/build-settings';
import { environment as testSettings } from '../../environments/environment.testing';
import { AuthService } from '../../core/auth/auth.service';
import { httpProviders } from '../../core/http/http-providers';
import { FakeShell, installFakeShell, removeFakeShell } from '../../testing/fake-shell';
import { provideUserProfile } from './index';
import { UserProfileStore } from './user-profile.store';

const b64url = (o: unknown) => btoa(JSON.stringify(o)).replace(/=+$/, '');
const tokenFor = (claims: Record<string, unknown>) =>
  `${b64url({ alg: 'HS256' })}.${b64url(claims)}.sig`;

function setup() {
  TestBed.configureTestingModule({
    providers: [
      { provide: BUILD_SETTINGS, useValue: testSettings },
      ...httpProviders,
      provideHttpClientTesting(),
      provideUserProfile(),
    ],
  });
  const auth = TestBed.inject(AuthService);
  const store = TestBed.inject(UserProfileStore);
  const signIn = async (claims: Record<string, unknown>) => {
    await auth.handleOAuthCallback(tokenFor(claims));
    await store.awaitHydration();
  };
  return { auth, store, signIn };
}

/** Lets the fire-and-forget writes of a change reach the fake store. */
const settle = () => new Promise((r) => setTimeout(r, 0));

describe('UserProfileStore', () => {
  let shell: FakeShell;
  beforeEach(() => {
    localStorage.clear();
    shell = installFakeShell();
    vi.spyOn(console, 'info').mockImplementation(() => undefined);
  });
  afterEach(() => removeFakeShell());
  const fileOf = (userId: string) => shell.stores.get(`nodara_user_profile_${userId}.bin`);

  it('a new user gets the defaults with their name, role and a generated avatar; changes persist', async () => {
    const { store, signIn } = setup();
    await signIn({ sub: 'u 1', name: 'Ana', global_role: 'Admin' });
    expect(store.profile()).toMatchObject({
      name: 'Ana',
      avatarUrl: 'https://robohash.org/u%201?set=set4',
      globalRole: 'admin',
      aiSettings: { provider: 'gemini', apiKeys: [], activeKeyMode: 'priority' },
      onboardingPreferences: { showOnboarding: true, hasCompletedTour: false },
    });
    store.updateOnboardingPreferences({ hasCompletedTour: true });
    store.updateLinks({ github: 'https://github.com/ana' });
    await settle();
    expect(fileOf('u 1')!.get('profile')).toMatchObject({
      links: { github: 'https://github.com/ana' },
      onboardingPreferences: { showOnboarding: true, hasCompletedTour: true },
    });
    expect(JSON.parse(localStorage.getItem('nodara-user-profile_u 1')!)).toMatchObject({
      name: 'Ana',
    });
  });

  it("moves a profile found only in the older single file into the user's own file", async () => {
    shell.stores.set(
      'nodara_user_profile.bin',
      new Map<string, unknown>([
        ['profile', { name: 'Old Me', headline: 'hi', globalRole: 'owner' }],
      ]),
    );
    const { store, signIn } = setup();
    await signIn({ sub: 'u1' });
    expect(store.profile()).toMatchObject({ name: 'Old Me', headline: 'hi', globalRole: 'user' });
    expect(fileOf('u1')!.get('profile')).toMatchObject({ name: 'Old Me' });
    expect(shell.stores.get('nodara_user_profile.bin')!.has('profile')).toBe(false);
  });

  it('a second user on the same device sees only their own profile', async () => {
    const { auth, store, signIn } = setup();
    await signIn({ sub: 'ana', name: 'Ana' });
    store.updateProfile({ headline: 'Ana writes Rust', alias: 'ana' });
    await settle();
    await auth.logout();
    expect(store.profile().headline).toBe('');

    await signIn({ sub: 'bob', name: 'Bob' });
    expect(store.profile()).toMatchObject({ name: 'Bob', headline: '', alias: '' });
    store.updateProfile({ headline: 'Bob writes Go' });
    await settle();
    expect(fileOf('ana')!.get('profile')).toMatchObject({ headline: 'Ana writes Rust' });
    expect(fileOf('bob')!.get('profile')).toMatchObject({ headline: 'Bob writes Go' });
    expect(JSON.parse(localStorage.getItem('nodara-user-profile_ana')!).headline).toBe(
      'Ana writes Rust',
    );

    await auth.logout();
    await signIn({ sub: 'ana' });
    expect(store.profile()).toMatchObject({ name: 'Ana', headline: 'Ana writes Rust' });
  });

  it('writes nothing before its load ended', async () => {
    shell.stores.set(
      'nodara_user_profile_u1.bin',
      new Map<string, unknown>([['profile', { name: 'Stored' }]]),
    );
    const { auth, store } = setup();
    await auth.handleOAuthCallback(tokenFor({ sub: 'u1' }));
    store.updateProfile({ name: 'Too early' });
    await store.awaitHydration();
    expect(store.profile().name).toBe('Stored');
    expect(fileOf('u1')!.get('profile')).toMatchObject({ name: 'Stored' });
  });

  describe('merging the service copy', () => {
    const cases: [string, Record<string, unknown>, Record<string, unknown>][] = [
      ['a role in another case', { globalRole: 'Admin' }, { globalRole: 'admin' }],
      ['an unknown role', { GlobalRole: 'guest' }, { globalRole: 'user' }],
      ["no role: the signed-in user's", {}, { globalRole: 'moderator' }],
      [
        'links over the local ones',
        { linksJson: '{"x":"https://x.com/a"}' },
        { links: { github: 'gh', x: 'https://x.com/a' } },
      ],
      [
        'present fields win, absent ones stay',
        { name: 'Server', showContactsPublicly: true },
        { name: 'Server', headline: 'local', showContactsPublicly: true },
      ],
      [
        'a suspension without an end',
        { suspensionStatus: { isSuspended: true, reason: 'spam' } },
        { suspensionStatus: { isSuspended: true, reason: 'spam' } },
      ],
      [
        'a suspension with an end',
        { suspensionStatus: { isSuspended: true, expiresAt: '2999-01-01T00:00:00Z' } },
        {
          suspensionStatus: {
            isSuspended: true,
            reason: '',
            expiresAt: '2999-01-01T00:00:00.000Z',
          },
        },
      ],
    ];
    for (const [name, server, expected] of cases) {
      it(name, async () => {
        const { store, signIn } = setup();
        await signIn({ sub: 'u1', global_role: 'moderator' });
        store.updateProfile({ headline: 'local', links: { github: 'gh' } });
        store.syncWithCloud(server);
        expect(store.profile()).toMatchObject(expected);
      });
    }

    it('a links text that does not parse changes nothing', async () => {
      vi.spyOn(console, 'error').mockImplementation(() => undefined);
      const { store, signIn } = setup();
      await signIn({ sub: 'u1' });
      const before = store.profile();
      store.syncWithCloud({ name: 'New', linksJson: '{oops' });
      expect(store.profile()).toBe(before);
      expect(console.error).toHaveBeenCalledWith(
        '[UserProfileStore] Failed to merge cloud profile',
        expect.any(String),
      );
    });

    it.each([
      [{ isSuspended: true, reason: 'r' }, true],
      [{ isSuspended: true, expiresAt: '2000-01-01T00:00:00Z' }, false],
      [{ isSuspended: false }, false],
    ])('suspension %j counts as suspended: %s', async (suspensionStatus, suspended) => {
      const { store, signIn } = setup();
      await signIn({ sub: 'u1' });
      store.syncWithCloud({ suspensionStatus });
      expect(store.isSuspended()).toBe(suspended);
    });
  });

  describe('AI key values of an older profile', () => {
    const older = {
      name: 'Ana',
      aiApiKey: 'AIza-bare',
      aiSettings: {
        provider: 'openai',
        keys: { openai: 'sk-legacy-openai', groq: 'gsk-legacy' },
        apiKeys: [{ id: 'key-1', name: 'Work', provider: 'anthropic', key: 'sk-ant-plain' }],
      },
    };

    it('are moved to the keyring on first load and kept nowhere else', async () => {
      shell.stores.set(
        'nodara_user_profile_u1.bin',
        new Map<string, unknown>([['profile', older]]),
      );
      const { store, signIn } = setup();
      await signIn({ sub: 'u1' });
      await settle();
      const settings = store.profile().aiSettings;
      expect(settings.apiKeys.map((k) => k.provider)).toEqual([
        'anthropic',
        'openai',
        'groq',
        'gemini',
      ]);
      expect(settings.activeKeyIds).toEqual([settings.apiKeys[1].id]);
      const values = ['AIza-bare', 'sk-legacy-openai', 'gsk-legacy', 'sk-ant-plain'];
      const aiEntries = [...shell.credentials].filter(([name]) =>
        name.startsWith('nodara_ai_key_u1_'),
      );
      expect(aiEntries.map(([, v]) => v).sort()).toEqual([...values].sort());
      expect(shell.credentials.get('nodara_ai_key_u1_key-1')).toBe('sk-ant-plain');
      const everywhere =
        JSON.stringify([...shell.stores.entries()].map(([n, m]) => [n, [...m]])) +
        JSON.stringify({ ...localStorage });
      for (const v of values) expect(everywhere).not.toContain(v);
      expect(JSON.stringify(store.profile())).not.toContain('sk-');
    });

    it('stay in the file as they were while the keyring refuses them, never in the mirror', async () => {
      vi.spyOn(console, 'warn').mockImplementation(() => undefined);
      shell.stores.set(
        'nodara_user_profile_u1.bin',
        new Map<string, unknown>([['profile', older]]),
      );
      shell.handlers['credentials.set'] = () => {
        throw 'cannot set credential: no Secret Service';
      };
      const { store, signIn } = setup();
      await signIn({ sub: 'u1' });
      store.updateProfile({ headline: 'edited' });
      await settle();
      const file = JSON.stringify(fileOf('u1')!.get('profile'));
      expect(file).toContain('sk-ant-plain');
      expect(file).toContain('edited');
      expect(localStorage.getItem('nodara-user-profile_u1')).not.toContain('sk-');
      expect(JSON.stringify(store.profile())).not.toContain('sk-');
    });
  });
});
