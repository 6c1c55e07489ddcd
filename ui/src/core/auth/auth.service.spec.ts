import { HttpTestingController, provideHttpClientTesting } from '@angular/common/http/testing';
import { TestBed } from '@angular/core/testing';
import { BUILD_SETTINGS } from '../../environments/build-settings';
import { environment as testSettings } from '../../environments/environment.testing';
import { installFakeShell, removeFakeShell } from '../../testing/fake-shell';
import { httpProviders } from '../http/http-providers';
import { AuthService } from './auth.service';
import { browserKeysCleanup, provideSessionCleanup } from './session-cleanup';

const b64url = (o: unknown) => btoa(JSON.stringify(o)).replace(/=+$/, '');
const TOKEN = `${b64url({ alg: 'HS256' })}.${b64url({ sub: 'u7', email: 'ana@example.com' })}.sig`;

function auth(...extra: unknown[]): AuthService {
  TestBed.configureTestingModule({
    providers: [
      { provide: BUILD_SETTINGS, useValue: testSettings },
      ...httpProviders,
      provideHttpClientTesting(),
      ...(extra as never[]),
    ],
  });
  return TestBed.inject(AuthService);
}

describe('AuthService', () => {
  beforeEach(() => localStorage.clear());
  afterEach(() => removeFakeShell());

  it('restores a saved user on the next tick, then runs the login hook once', async () => {
    localStorage.setItem(
      'nodara_store_nodara_auth.bin_current_user',
      JSON.stringify({ id: 'u1', email: 'a@b' }),
    );
    const service = auth();
    const hook = vi.fn();
    service.onLoginSuccess = hook;
    expect(service.isBooting()).toBe(true);
    expect(service.isAuthenticated()).toBe(false);
    await vi.waitFor(() => expect(service.isAuthenticated()).toBe(true));
    expect(service.currentUser()!.id).toBe('u1');
    await vi.waitFor(() => expect(hook).toHaveBeenCalledTimes(1));
  });

  it('ends booting without a user when nothing was saved', async () => {
    const service = auth();
    await vi.waitFor(() => expect(service.isBooting()).toBe(false));
    expect(service.currentUser()).toBeNull();
  });

  it('stores nothing for a token it cannot decode', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const service = auth();
    await expect(service.handleOAuthCallback('garbage')).rejects.toThrow();
    expect(localStorage.length).toBe(0);
    expect(service.currentUser()).toBeNull();
  });

  it('keeps the token in the credential store inside the desktop shell and clears everything at logout', async () => {
    const shell = installFakeShell();
    const service = auth(
      provideSessionCleanup(
        browserKeysCleanup('nodara_temp_chats', 'nodara_call_history', 'nodara_hidden_chats'),
        browserKeysCleanup('nodara-user-profile'),
      ),
    );
    const hook = vi.fn();
    service.onLoginSuccess = hook;
    await service.handleOAuthCallback(TOKEN);
    expect(hook).toHaveBeenCalledTimes(1);
    expect(service.currentUser()).toMatchObject({
      id: 'u7',
      provider: 'github',
      globalRole: 'user',
    });
    expect(shell.credentials.get('nodara_session_token')).toBe(TOKEN);
    const file = shell.stores.get('nodara_auth.bin')!;
    expect([...file.keys()]).toEqual(['current_user']);
    expect(await service.getToken()).toBe(TOKEN);

    for (const key of [
      'nodara_temp_chats',
      'nodara_call_history',
      'nodara_hidden_chats',
      'nodara-user-profile',
      'nodara_jwt',
      'nodara-keep',
    ]) {
      localStorage.setItem(key, '1');
    }
    await service.logout();
    expect(service.currentUser()).toBeNull();
    expect(await service.getToken()).toBeNull();
    expect(shell.credentials.size).toBe(0);
    expect(file.size).toBe(0);
    expect(Object.keys(localStorage)).toEqual(['nodara-keep']);
  });

  it('runs every registered clean-up at logout, even when one of them fails', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const cleared: string[] = [];
    const service = auth(
      provideSessionCleanup(
        { clear: () => Promise.reject('profile store gone') },
        { clear: () => void cleared.push('sync') },
        {
          clear: async () => {
            await Promise.resolve();
            cleared.push('collab');
          },
        },
      ),
    );
    await service.handleOAuthCallback(TOKEN);
    await service.logout();
    expect(cleared.sort()).toEqual(['collab', 'sync']);
    expect(error).toHaveBeenCalledWith(
      '[AuthService] session clean-up failed',
      'profile store gone',
    );
    expect(service.currentUser()).toBeNull();
  });

  it('keeps working after a password change: the fresh token the service answers replaces the revoked one', async () => {
    const service = auth();
    const http = TestBed.inject(HttpTestingController);
    await vi.waitFor(() => expect(service.isBooting()).toBe(false));
    await service.handleOAuthCallback(TOKEN);
    const renewed = `${b64url({ alg: 'HS256' })}.${b64url({ sub: 'u7', email: 'ana@example.com', v: 2 })}.sig`;
    const change = service.changePassword('new-secret-1', 'old-secret-1');
    await vi.waitFor(() =>
      http.expectOne((r) => r.url.endsWith('/api/auth/change-password')).flush({ token: renewed }),
    );
    await change;
    expect(await service.getToken()).toBe(renewed);
    expect(service.currentUser()!.id).toBe('u7');
  });

  describe('deep-link sign-in', () => {
    const cases: {
      name: string;
      steps: (s: AuthService, stop: () => void) => Promise<unknown>;
      signedIn: boolean;
    }[] = [
      { name: 'no sign-in was started', steps: async () => undefined, signedIn: false },
      {
        name: 'a sign-in started by this app is pending',
        steps: async (s, stop) => s.beginBrowserSignIn(stop),
        signedIn: true,
      },
      {
        name: 'the pending sign-in was cancelled',
        steps: async (s, stop) => s.cancelBrowserSignIn(s.beginBrowserSignIn(stop)),
        signedIn: false,
      },
      {
        name: 'the user logged out while it was pending',
        steps: async (s, stop) => {
          s.beginBrowserSignIn(stop);
          await s.logout();
        },
        signedIn: false,
      },
    ];
    for (const c of cases) {
      it(`${c.signedIn ? 'signs in' : 'refuses the link'} when ${c.name}`, async () => {
        const service = auth();
        await vi.waitFor(() => expect(service.isBooting()).toBe(false));
        const stop = vi.fn();
        await c.steps(service, stop);
        expect(await service.completeDeepLinkSignIn(TOKEN)).toBe(c.signedIn);
        expect(service.currentUser()?.id ?? null).toBe(c.signedIn ? 'u7' : null);
        if (c.signedIn) expect(stop).toHaveBeenCalledTimes(1);
      });
    }

    it('accepts one link per sign-in: a second link cannot switch the account', async () => {
      const other = `${b64url({ alg: 'HS256' })}.${b64url({ sub: 'mallory' })}.sig`;
      const service = auth();
      service.beginBrowserSignIn(() => undefined);
      expect(await service.completeDeepLinkSignIn(TOKEN)).toBe(true);
      expect(await service.completeDeepLinkSignIn(other)).toBe(false);
      expect(service.currentUser()!.id).toBe('u7');
    });

    it('a polled token arriving after logout does not sign the app in again', async () => {
      const service = auth();
      const id = service.beginBrowserSignIn(() => undefined);
      await service.logout();
      expect(await service.completeBrowserSignIn(id, TOKEN)).toBe(false);
      expect(service.currentUser()).toBeNull();
    });
  });

  describe('session token inside the desktop shell', () => {
    const userFile = (id: string) =>
      new Map<string, unknown>([['current_user', { id, email: `${id}@example.com` }]]);

    it('one failed keyring read is not remembered for the rest of the run', async () => {
      vi.spyOn(console, 'error').mockImplementation(() => undefined);
      const shell = installFakeShell();
      shell.stores.set('nodara_auth.bin', userFile('u7'));
      shell.credentials.set('nodara_session_token', TOKEN);
      let failures = 1;
      shell.handlers['credentials.get'] = (args) => {
        if (failures-- > 0) throw 'cannot get credential: D-Bus timeout';
        return shell.credentials.get(String(args['name'])) ?? null;
      };
      const service = auth();
      await vi.waitFor(() => expect(service.currentUser()?.id).toBe('u7'));
      expect(await service.getToken()).toBeNull();
      expect(await service.getToken()).toBe(TOKEN);
    });

    it("never sends another user's token left in the keyring", async () => {
      vi.spyOn(console, 'warn').mockImplementation(() => undefined);
      const shell = installFakeShell();
      // The keyring refused bob's token and could not drop ana's: the file names bob.
      shell.stores.set('nodara_auth.bin', userFile('bob'));
      shell.credentials.set('nodara_session_token', TOKEN);
      const service = auth();
      await vi.waitFor(() => expect(service.currentUser()?.id).toBe('bob'));
      expect(await service.getToken()).toBeNull();
    });
  });
});
