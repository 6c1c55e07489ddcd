import { HttpTestingController, provideHttpClientTesting } from '@angular/common/http/testing';
import { TestBed } from '@angular/core/testing';
import { BUILD_SETTINGS } from '../../environments/build-settings';
import { environment as testSettings } from '../../environments/environment.testing';
import { httpProviders } from '../http/http-providers';
import { AuthService } from '../auth/auth.service';
import { BrowserSignIn, signInCode } from './browser-sign-in';
import { callsFrom } from '../../testing/console';

const API = window.location.origin;

describe('BrowserSignIn', () => {
  let signIn: BrowserSignIn;
  let backend: HttpTestingController;
  let opened: string[];

  beforeEach(() => {
    localStorage.clear();
    vi.useFakeTimers();
    TestBed.configureTestingModule({
      providers: [
        { provide: BUILD_SETTINGS, useValue: testSettings },
        ...httpProviders,
        provideHttpClientTesting(),
      ],
    });
    opened = [];
    vi.spyOn(window, 'open').mockImplementation((url) => (opened.push(String(url)), null));
    signIn = TestBed.inject(BrowserSignIn);
    backend = TestBed.inject(HttpTestingController);
  });
  afterEach(() => vi.useRealTimers());

  const poll = () => backend.expectOne((r) => r.url.startsWith(`${API}/api/auth/token?state=`));

  it('polls every 2 s, quietly through 404s, and completes the login with the token', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const complete = vi
      .spyOn(TestBed.inject(AuthService), 'handleOAuthCallback')
      .mockResolvedValue();
    signIn.start('github');
    await vi.advanceTimersByTimeAsync(0);
    expect(opened[0]).toMatch(new RegExp(`^${API}/api/auth/github\\?state=[0-9a-f-]{36}$`));
    const state = new URL(opened[0]).searchParams.get('state');
    expect(signIn.loadingProvider()).toBe('github');

    await vi.advanceTimersByTimeAsync(1999);
    backend.expectNone(() => true);
    await vi.advanceTimersByTimeAsync(1);
    const first = poll();
    expect(first.request.url).toMatch(new RegExp(`state=${state}&_t=\\d+$`));
    first.flush({ error: 'pending' }, { status: 404, statusText: 'Not Found' });

    await vi.advanceTimersByTimeAsync(2000);
    poll().flush({ token: 'a.b.c' });
    await vi.advanceTimersByTimeAsync(0);
    expect(complete).toHaveBeenCalledWith('a.b.c');
    expect(signIn.loadingProvider()).toBeNull();
    expect(callsFrom(error, '[LoginComponent]')).toEqual([]);

    await vi.advanceTimersByTimeAsync(10000);
    backend.expectNone(() => true);
  });

  it('gives up after 300 s', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    signIn.start('github');
    for (let t = 0; t < 300000; t += 2000) {
      await vi.advanceTimersByTimeAsync(2000);
      backend
        .match(() => true)
        .forEach((r) => r.flush({}, { status: 404, statusText: 'Not Found' }));
    }
    expect(signIn.loadingProvider()).toBeNull();
    expect(warn).toHaveBeenCalledWith('[LoginComponent] OAuth polling timed out');
    await vi.advanceTimersByTimeAsync(10000);
    backend.expectNone(() => true);
  });

  const b64url = (o: unknown) => btoa(JSON.stringify(o)).replace(/=+$/, '');
  const token = (sub: string) => `${b64url({ alg: 'HS256' })}.${b64url({ sub })}.sig`;

  it('pressing again restarts: only the newest state is polled and can complete', async () => {
    const auth = TestBed.inject(AuthService);
    signIn.start('github');
    signIn.start('github');
    await vi.advanceTimersByTimeAsync(0);
    expect(opened).toHaveLength(2);
    const newest = new URL(opened[1]).searchParams.get('state');
    await vi.advanceTimersByTimeAsync(2000);
    const polls = backend.match(() => true);
    expect(polls.map((r) => new URL(r.request.url).searchParams.get('state'))).toEqual([newest]);
    polls[0].flush({ token: token('u1') });
    await vi.advanceTimersByTimeAsync(0);
    expect(auth.currentUser()?.id).toBe('u1');
    expect(signIn.loadingProvider()).toBeNull();
  });

  const abandon: [string, () => Promise<unknown> | void][] = [
    ['cancelled (the login page was left)', () => signIn.cancel()],
    ['ended by a logout', () => TestBed.inject(AuthService).logout()],
  ];
  for (const [how, act] of abandon) {
    it(`a token polled after the sign-in was ${how} does not sign in`, async () => {
      const auth = TestBed.inject(AuthService);
      signIn.start('github');
      await vi.advanceTimersByTimeAsync(2000);
      const inFlight = poll();
      await act();
      expect(signIn.loadingProvider()).toBeNull();
      inFlight.flush({ token: token('u1') });
      await vi.advanceTimersByTimeAsync(0);
      expect(auth.currentUser()).toBeNull();
      await vi.advanceTimersByTimeAsync(10000);
      backend.expectNone(() => true);
    });
  }

  it('the deep link completes the pending sign-in once and stops the polling', async () => {
    const auth = TestBed.inject(AuthService);
    signIn.start('github');
    expect(await auth.completeDeepLinkSignIn(token('u2'))).toBe(true);
    expect(signIn.loadingProvider()).toBeNull();
    await vi.advanceTimersByTimeAsync(10000);
    backend.expectNone(() => true);
    expect(auth.currentUser()?.id).toBe('u2');
  });
});

describe('signInCode', () => {
  // Values worked out separately from the rule the service's page uses.
  it.each([
    ['abc', '42Y9-RBRL'],
    ['3f2b9c1e-0000-4000-8000-000000000000', 'Y8PK-Q37E'],
  ])('%s gives %s', async (state, code) => {
    expect(await signInCode(state)).toBe(code);
  });
});
