import {
  HTTP_INTERCEPTORS,
  HttpClient,
  HttpErrorResponse,
  provideHttpClient,
  withInterceptorsFromDi,
} from '@angular/common/http';
import { HttpTestingController, provideHttpClientTesting } from '@angular/common/http/testing';
import { TestBed } from '@angular/core/testing';
import { firstValueFrom } from 'rxjs';
import { BUILD_SETTINGS } from '../../environments/build-settings';
import { environment as testSettings } from '../../environments/environment.testing';
import { installFakeShell, removeFakeShell } from '../../testing/fake-shell';
import { ApiConfigService } from '../api/api-config.service';
import { RawResponse } from '../api/native-http';
import { AuthService } from '../auth/auth.service';
import { AuthInterceptor } from './auth.interceptor';
import { RetryInterceptor } from './retry.interceptor';

const PRIMARY = 'https://api.nodara.test';
const FALLBACK = 'https://api-eu.nodara.test';
const healthy: RawResponse = { ok: true, status: 200, text: '{"status":"healthy"}' };

function setup(interceptors: unknown[]) {
  TestBed.configureTestingModule({
    providers: [
      { provide: BUILD_SETTINGS, useValue: testSettings },
      provideHttpClient(withInterceptorsFromDi()),
      provideHttpClientTesting(),
      ...interceptors.map((useClass) => ({ provide: HTTP_INTERCEPTORS, useClass, multi: true })),
    ],
  });
  return {
    http: TestBed.inject(HttpClient),
    backend: TestBed.inject(HttpTestingController),
  };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe('AuthInterceptor', () => {
  beforeEach(() => {
    vi.spyOn(console, 'info').mockImplementation(() => undefined);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  });
  afterEach(() => removeFakeShell());

  it('fails over once for two concurrent failures; both replay once against the new base', async () => {
    const shell = installFakeShell();
    shell.credentials.set('nodara_session_token', 'tok');
    const { http, backend } = setup([AuthInterceptor]);
    const config = TestBed.inject(ApiConfigService);
    let releaseHealth!: (r: RawResponse) => void;
    config.rawGet = vi.fn(() => new Promise<RawResponse>((r) => (releaseHealth = r)));

    const a = firstValueFrom(http.get(`${PRIMARY}/api/a`));
    const b = firstValueFrom(http.get(`${PRIMARY}/api/b`));
    await vi.waitFor(() => {
      const pending = backend.match((r) => r.url.startsWith(PRIMARY));
      expect(pending).toHaveLength(2);
      pending.forEach((r) => r.error(new ProgressEvent('error'), { status: 0 }));
    });
    await settle();
    releaseHealth(healthy);

    const replayed: string[] = [];
    await vi.waitFor(() => {
      for (const r of backend.match((req) => req.url.startsWith(FALLBACK))) {
        expect(r.request.headers.get('Authorization')).toBe('Bearer tok');
        replayed.push(r.request.url);
        r.flush({ ok: r.request.url });
      }
      expect(replayed).toHaveLength(2);
    });

    expect(await a).toEqual({ ok: `${FALLBACK}/api/a` });
    expect(await b).toEqual({ ok: `${FALLBACK}/api/b` });
    expect(config.rawGet).toHaveBeenCalledTimes(1);
    expect(config.activeApiUrl()).toBe(FALLBACK);
    expect(config.connectionStatus()).toBe('degraded');
    backend.verify();
  });

  it('adds the bearer only to the service, never to third-party URLs containing /api/', async () => {
    const shell = installFakeShell();
    shell.credentials.set('nodara_session_token', 'tok');
    const { http, backend } = setup([AuthInterceptor]);

    firstValueFrom(http.get('https://api.klipy.example/api/v1/gifs/search')).catch(() => null);
    void firstValueFrom(http.get(`${testSettings.apiUrl}/api/user/profile`));
    await vi.waitFor(() => backend.expectOne(`${PRIMARY}/api/user/profile`));
    const third = backend.expectOne('https://api.klipy.example/api/v1/gifs/search');
    expect(third.request.headers.has('Authorization')).toBe(false);
    third.flush({}, { status: 401, statusText: 'Unauthorized' });
  });

  it('logs out on 401 from the service but not from a third party', async () => {
    installFakeShell();
    const { http, backend } = setup([AuthInterceptor]);
    const auth = TestBed.inject(AuthService);
    const logout = vi.spyOn(auth, 'logout').mockResolvedValue();

    const third = firstValueFrom(http.get('https://gifs.example/api/x')).catch((e) => e);
    backend.expectOne('https://gifs.example/api/x').flush({}, { status: 401, statusText: 'x' });
    expect(((await third) as HttpErrorResponse).status).toBe(401);
    expect(logout).not.toHaveBeenCalled();

    const ours = firstValueFrom(http.get(`${PRIMARY}/api/user/profile`)).catch((e) => e);
    await vi.waitFor(() =>
      backend.expectOne(`${PRIMARY}/api/user/profile`).flush({}, { status: 401, statusText: 'x' }),
    );
    expect(((await ours) as HttpErrorResponse).status).toBe(401);
    expect(logout).toHaveBeenCalledTimes(1);
  });
});

describe('AuthInterceptor after a move to another base', () => {
  beforeEach(() => {
    for (const level of ['info', 'warn', 'error'] as const) {
      vi.spyOn(console, level).mockImplementation(() => undefined);
    }
  });
  afterEach(() => removeFakeShell());

  it('a replayed request that answers 401 logs the user out', async () => {
    installFakeShell();
    const { http, backend } = setup([AuthInterceptor]);
    const config = TestBed.inject(ApiConfigService);
    config.rawGet = vi.fn(async () => healthy);
    const logout = vi.spyOn(TestBed.inject(AuthService), 'logout').mockResolvedValue();

    const answer = firstValueFrom(http.get(`${PRIMARY}/api/workspaces`)).catch((e) => e);
    await vi.waitFor(() =>
      backend
        .expectOne(`${PRIMARY}/api/workspaces`)
        .error(new ProgressEvent('error'), { status: 0 }),
    );
    await vi.waitFor(() =>
      backend.expectOne(`${FALLBACK}/api/workspaces`).flush({}, { status: 401, statusText: 'x' }),
    );
    expect(((await answer) as HttpErrorResponse).status).toBe(401);
    expect(logout).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['the build-time base', `${PRIMARY}/api/projects?x=1`],
    ['a relative path', '/api/projects?x=1'],
    ['the new base itself', `${FALLBACK}/api/projects?x=1`],
  ])('sends a URL built from %s to the active base', async (_, url) => {
    installFakeShell();
    const { http, backend } = setup([AuthInterceptor]);
    const config = TestBed.inject(ApiConfigService);
    config.rawGet = vi.fn(async (u: string) =>
      u.startsWith(FALLBACK) ? healthy : { ok: false, status: 503, text: '' },
    );
    expect(await config.failover()).toBe(true);
    expect(config.activeApiUrl()).toBe(FALLBACK);

    void firstValueFrom(http.get(url));
    await vi.waitFor(() => backend.expectOne(`${FALLBACK}/api/projects?x=1`).flush({}));
    backend.verify();
  });
});

describe('the two interceptors as one chain', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    for (const level of ['info', 'warn', 'error'] as const) {
      vi.spyOn(console, level).mockImplementation(() => undefined);
    }
  });
  afterEach(() => {
    vi.useRealTimers();
    removeFakeShell();
  });

  it('a 500 is retried three times before the failover sees it', async () => {
    installFakeShell();
    const { http, backend } = setup([AuthInterceptor, RetryInterceptor]);
    const config = TestBed.inject(ApiConfigService);
    config.rawGet = vi.fn(async () => healthy);
    const failover = vi.spyOn(config, 'failover');
    const answer = firstValueFrom(http.get(`${PRIMARY}/api/user/profile`));

    const primaryHits = async () => {
      await vi.advanceTimersByTimeAsync(0);
      return backend.match(`${PRIMARY}/api/user/profile`);
    };
    for (const wait of [1000, 2000, 4000]) {
      const [hit] = await primaryHits();
      hit.flush('down', { status: 500, statusText: 'Server Error' });
      expect(failover).not.toHaveBeenCalled();
      await vi.advanceTimersByTimeAsync(wait);
    }
    const [last] = await primaryHits();
    last.flush('down', { status: 500, statusText: 'Server Error' });
    await vi.advanceTimersByTimeAsync(0);
    expect(failover).toHaveBeenCalledTimes(1);
    backend.expectOne(`${FALLBACK}/api/user/profile`).flush({ name: 'ana' });
    expect(await answer).toEqual({ name: 'ana' });
  });
});

describe('RetryInterceptor', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  });
  afterEach(() => vi.useRealTimers());

  it('retries a 500 after 1, 2 and 4 seconds, then passes it on', () => {
    const { http, backend } = setup([RetryInterceptor]);
    let failure: HttpErrorResponse | null = null;
    http.get('/x').subscribe({ error: (e) => (failure = e) });

    for (const wait of [1000, 2000, 4000]) {
      backend.expectOne('/x').flush('boom', { status: 500, statusText: 'Server Error' });
      vi.advanceTimersByTime(wait - 1);
      backend.expectNone('/x');
      vi.advanceTimersByTime(1);
    }
    backend.expectOne('/x').flush('boom', { status: 500, statusText: 'Server Error' });
    expect(failure!.status).toBe(500);
    expect(console.warn).toHaveBeenCalledWith('[RetryInterceptor] attempt 3 → retry in 4000ms');
    backend.verify();
  });

  it.each([404, 400, 401, 429])('does not retry %i', (status) => {
    const { http, backend } = setup([RetryInterceptor]);
    let failure: HttpErrorResponse | null = null;
    http.get('/y').subscribe({ error: (e) => (failure = e) });
    backend.expectOne('/y').flush('no', { status, statusText: 'x' });
    vi.advanceTimersByTime(10000);
    backend.expectNone('/y');
    expect(failure!.status).toBe(status);
  });
});
