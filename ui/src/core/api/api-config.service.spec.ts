import { TestBed } from '@angular/core/testing';
import { BUILD_SETTINGS } from '../../environments/build-settings';
import { environment as testSettings } from '../../environments/environment.testing';
import { installFakeShell, removeFakeShell } from '../../testing/fake-shell';
import { ApiConfigService, DEGRADED_RECHECK_MS } from './api-config.service';
import { RawResponse } from './native-http';

const json = (body: unknown, status = 200): RawResponse => ({
  ok: status < 300,
  status,
  text: JSON.stringify(body),
});

/** A fake network: discovery document and per-base health answers. */
function network(discovery: RawResponse, healthyBases: string[]) {
  return vi.fn(async (url: string) => {
    if (url.startsWith(testSettings.discoveryUrl)) return discovery;
    const base = url.slice(0, url.indexOf('/api/health'));
    return healthyBases.includes(base) ? json({ status: 'healthy' }) : json({}, 503);
  });
}

function service(): ApiConfigService {
  TestBed.configureTestingModule({
    providers: [{ provide: BUILD_SETTINGS, useValue: testSettings }],
  });
  return TestBed.inject(ApiConfigService);
}

describe('ApiConfigService', () => {
  beforeEach(() => {
    for (const level of ['info', 'warn', 'error'] as const) {
      vi.spyOn(console, level).mockImplementation(() => undefined);
    }
  });
  afterEach(() => removeFakeShell());

  it("uses the page's own origin in a plain browser", async () => {
    const config = service();
    await config.initialize();
    expect(config.activeApiUrl()).toBe(window.location.origin);
    expect(config.connectionStatus()).toBe('connected');
    expect(await config.failover()).toBe(false);
    expect(config.connectionStatus()).toBe('offline');
  });

  it.each([
    ['http://api.nodara.test', 'https://api.nodara.test'],
    ['https://api.evil.example', 'https://api.nodara.test'],
    ['https://api-eu.nodara.test/', 'https://api-eu.nodara.test'],
  ])('cached active endpoint %s → %s', async (cached, expected) => {
    const shell = installFakeShell();
    shell.stores.set('nodara_api_config.bin', new Map([['api_active_endpoint', cached]]));
    const config = service();
    config.rawGet = network(json({}, 404), [expected]);
    await config.initialize();
    expect(config.activeApiUrl()).toBe(expected);
  });

  it('applies and stores a fresh discovery document, ignoring endpoints outside the rule', async () => {
    const shell = installFakeShell();
    const config = service();
    const doc = {
      version: '2',
      primary: 'https://p.nodara.test/',
      fallbacks: ['https://api-eu.nodara.test', 'https://x.evil.example'],
    };
    config.rawGet = network(json(doc), ['https://api.nodara.test']);
    await config.initialize();
    await vi.waitFor(() => expect(config.endpointList()[0]).toBe('https://p.nodara.test'));
    expect(config.endpointList()).toEqual(['https://p.nodara.test', 'https://api-eu.nodara.test']);
    expect(shell.stores.get('nodara_api_config.bin')!.get('api_config')).toEqual(doc);
  });

  it('ignores a malformed or unsafe cached document', async () => {
    const shell = installFakeShell();
    shell.stores.set(
      'nodara_api_config.bin',
      new Map([['api_config', { version: '1', primary: 'https://api.evil.example' }]]),
    );
    const config = service();
    config.rawGet = network(json({ version: '1' }), ['https://api.nodara.test']);
    await config.initialize();
    await vi.waitFor(() =>
      expect(console.warn).toHaveBeenCalledWith('[ApiConfig] Discovery response malformed:', {
        version: '1',
      }),
    );
    expect(config.endpointList()).toEqual([
      'https://api.nodara.test',
      'https://api-eu.nodara.test',
    ]);
  });

  it('goes offline when no endpoint answers, and a re-check recovers', async () => {
    const shell = installFakeShell();
    const config = service();
    const healthy: string[] = [];
    config.rawGet = network(json({}, 404), healthy);
    await config.initialize();
    await vi.waitFor(() => expect(config.connectionStatus()).toBe('offline'));
    expect(config.initialized()).toBe(true);

    healthy.push('https://api-eu.nodara.test');
    await config.recheckEndpoints();
    expect(config.activeApiUrl()).toBe('https://api-eu.nodara.test');
    expect(config.connectionStatus()).toBe('degraded');
    expect(config.isUsingFallback()).toBe(true);
    expect(shell.stores.get('nodara_api_config.bin')!.get('api_active_endpoint')).toBe(
      'https://api-eu.nodara.test',
    );
  });

  describe('a start on a fallback endpoint', () => {
    const PRIMARY = 'https://api.nodara.test';
    const FALLBACK = 'https://api-eu.nodara.test';
    const cachedOnFallback = () =>
      installFakeShell().stores.set(
        'nodara_api_config.bin',
        new Map([['api_active_endpoint', FALLBACK]]),
      );

    it('returns to the primary when the discovery document arrives before the start-up check ends', async () => {
      vi.mocked(console.info).mockClear();
      cachedOnFallback();
      const config = service();
      let releaseStartupCheck!: () => void;
      const startupCheckHeld = new Promise<void>((r) => (releaseStartupCheck = r));
      let firstHealth = true;
      const doc = { version: '3', primary: PRIMARY, fallbacks: [FALLBACK] };
      config.rawGet = vi.fn(async (url: string) => {
        if (url.startsWith(testSettings.discoveryUrl)) return json(doc);
        if (firstHealth) {
          firstHealth = false;
          await startupCheckHeld;
        }
        return json({ status: 'healthy' });
      });
      await config.initialize();
      // The document is fetched and applied while the start-up check is still out.
      await vi.waitFor(() =>
        expect(console.info).toHaveBeenCalledWith(
          expect.stringMatching(/^\[ApiConfig\] Discovery applied/),
        ),
      );
      releaseStartupCheck();
      await vi.waitFor(() => expect(config.activeApiUrl()).toBe(PRIMARY));
      expect(config.connectionStatus()).toBe('connected');
    });

    it('keeps looking for the primary while degraded', async () => {
      vi.useFakeTimers();
      try {
        cachedOnFallback();
        const config = service();
        const healthy = [FALLBACK];
        config.rawGet = network(json({}, 404), healthy);
        await config.initialize();
        await vi.waitFor(() => expect(config.connectionStatus()).toBe('degraded'));
        expect(config.activeApiUrl()).toBe(FALLBACK);

        healthy.push(PRIMARY);
        await vi.advanceTimersByTimeAsync(DEGRADED_RECHECK_MS);
        expect(config.connectionStatus()).toBe('connected');
        expect(config.activeApiUrl()).toBe(PRIMARY);
      } finally {
        vi.useRealTimers();
      }
    });
  });

  describe('with a local service address from the host', () => {
    const LOCAL = 'http://127.0.0.1:8123';

    it('uses it as the only endpoint: no cache, no discovery, health with the identifier', async () => {
      const shell = installFakeShell();
      shell.config = { apiUrl: `${LOCAL}/` };
      shell.stores.set(
        'nodara_api_config.bin',
        new Map<string, unknown>([
          ['api_active_endpoint', 'https://api-eu.nodara.test'],
          ['api_config', { version: '1', primary: 'https://p.nodara.test' }],
        ]),
      );
      const config = service();
      config.rawGet = vi.fn(async () =>
        json({ status: 'healthy', verificationToken: 'nodara-api-v1' }),
      );
      await config.initialize();
      await vi.waitFor(() => expect(config.initialized()).toBe(true));

      expect(config.activeApiUrl()).toBe(LOCAL);
      expect(config.endpointList()).toEqual([LOCAL]);
      expect(config.connectionStatus()).toBe('connected');
      expect(config.isUsingFallback()).toBe(false);
      const urls = vi.mocked(config.rawGet).mock.calls.map(([url]) => url);
      expect(urls).toHaveLength(1);
      expect(urls[0]).toMatch(new RegExp(`^${LOCAL}/api/health\\?_=\\d+$`));

      await config.recheckEndpoints();
      expect(shell.stores.get('nodara_api_config.bin')!.get('api_active_endpoint')).toBe(
        'https://api-eu.nodara.test',
      );
    });

    it('goes offline when the local service answers with a wrong identifier', async () => {
      const shell = installFakeShell();
      shell.config = { apiUrl: LOCAL };
      const config = service();
      config.rawGet = vi.fn(async () =>
        json({ status: 'healthy', verificationToken: 'someone-else' }),
      );
      await config.initialize();
      await vi.waitFor(() => expect(config.connectionStatus()).toBe('offline'));
      expect(config.activeApiUrl()).toBe(LOCAL);
    });

    it.each([
      'https://api.evil.example',
      'http://127.0.0.1:8123/api',
      'http://127.0.0.1.evil.example',
      'http://user@127.0.0.1:8123',
      42,
    ])('ignores %s', async (apiUrl) => {
      const shell = installFakeShell();
      shell.config = { apiUrl: apiUrl as string };
      const config = service();
      config.rawGet = network(json({}, 404), ['https://api.nodara.test']);
      await config.initialize();
      expect(config.activeApiUrl()).toBe('https://api.nodara.test');
      expect(config.endpointList()).toEqual([
        'https://api.nodara.test',
        'https://api-eu.nodara.test',
      ]);
      expect(console.error).toHaveBeenCalledWith(
        '[ApiConfig] Ignoring a local API address that is not loopback:',
        apiUrl,
      );
    });
  });

  describe('with a local discovery document from the host', () => {
    const DOC = 'http://127.0.0.1:9000/.well-known/api-config.json';
    const healthy = json({ status: 'healthy', verificationToken: 'nodara-api-v1' });

    function localDiscovery(answer: RawResponse) {
      const shell = installFakeShell();
      shell.config = { discoveryUrl: DOC };
      shell.stores.set(
        'nodara_api_config.bin',
        new Map<string, unknown>([['api_active_endpoint', 'https://api-eu.nodara.test']]),
      );
      const config = service();
      config.rawGet = vi.fn(async (url: string) =>
        url.startsWith(`${DOC}?`)
          ? answer
          : url.startsWith('http://[::1]:9001/')
            ? healthy
            : json({}, 503),
      );
      return { shell, config, urls: () => vi.mocked(config.rawGet).mock.calls.map(([u]) => u) };
    }

    it('goes only to the loopback endpoints it names and caches nothing', async () => {
      const { shell, config, urls } = localDiscovery(
        json({
          version: '1',
          primary: 'http://127.0.0.1:9000/',
          fallbacks: ['https://api.nodara.test', 'http://[::1]:9001'],
        }),
      );
      await config.initialize();
      expect(config.endpointList()).toEqual(['http://127.0.0.1:9000', 'http://[::1]:9001']);
      await vi.waitFor(() => expect(config.activeApiUrl()).toBe('http://[::1]:9001'));
      expect(config.connectionStatus()).toBe('degraded');
      expect(urls()[0]).toMatch(
        /^http:\/\/127\.0\.0\.1:9000\/\.well-known\/api-config\.json\?_=\d+$/,
      );
      expect(urls().filter((u) => !/^http:\/\/(127\.0\.0\.1|\[::1\]):900[01]\//.test(u))).toEqual(
        [],
      );
      expect([...shell.stores.get('nodara_api_config.bin')!]).toEqual([
        ['api_active_endpoint', 'https://api-eu.nodara.test'],
      ]);
    });

    it.each([
      ['names a remote primary', json({ version: '1', primary: 'https://api.nodara.test' })],
      ['is missing', json({}, 404)],
    ])('stays offline without asking anyone else when the document %s', async (_, answer) => {
      const { config, urls } = localDiscovery(answer);
      await config.initialize();
      expect(config.connectionStatus()).toBe('offline');
      expect(config.initialized()).toBe(true);
      expect(config.endpointList()).toEqual([]);
      expect(urls()).toHaveLength(1);
    });
  });
});
