import { provideHttpClient } from '@angular/common/http';
import { provideHttpClientTesting } from '@angular/common/http/testing';
import { TestBed } from '@angular/core/testing';
import { firstValueFrom, take, toArray } from 'rxjs';
import { AuthService } from '../../core/auth/auth.service';
import { ToastService } from '../../core/toast/toast.service';
import { BUILD_SETTINGS } from '../../environments/build-settings';
import { environment as testSettings } from '../../environments/environment.testing';
import { FakeEventSource } from '../../testing/fake-event-source';
import { FakeShell, installFakeShell, removeFakeShell } from '../../testing/fake-shell';
import { BETA_CHANNEL } from './beta-channel';
import { FALLBACK_POLL_MS, UpdateService } from './update.service';

const API = 'https://api.nodara.test';
const SITE = 'https://nodara.test';
const TICKET = 'tk/+secret=1';
const USER = { id: 'u1', email: 'ana@example.com' } as never;

interface Answer {
  status: number;
  body: string;
}

/** The HTTP plug-in of a fake shell answering per address (without its query). */
function routeHttp(shell: FakeShell, routes: Map<string, () => Answer>) {
  const requests: { url: string; method: string; headers: [string, string][] }[] = [];
  let next = 1;
  const byRid = new Map<number, string>();
  shell.handlers['http.fetch'] = (args) => {
    const rid = next++;
    byRid.set(rid, String(args['url']));
    requests.push({
      url: String(args['url']),
      method: String(args['method'] ?? 'GET'),
      headers: (args['headers'] as [string, string][]) ?? [],
    });
    return { rid };
  };
  const answer = (rid: number): Answer => {
    const url = byRid.get(rid)!.split('?')[0];
    const route = routes.get(url);
    if (!route) throw new Error(`request failed: no route for ${url}`);
    return route();
  };
  shell.handlers['http.send'] = (args) => ({ status: answer(Number(args['rid'])).status });
  shell.handlers['http.read_body'] = (args) => ({ body: btoa(answer(Number(args['rid'])).body) });
  return requests;
}

function setup(options: { shell?: boolean; beta?: boolean; version?: Answer } = {}) {
  vi.stubGlobal('EventSource', FakeEventSource);
  FakeEventSource.reset();
  const shell = options.shell === false ? null : installFakeShell();
  const routes = new Map<string, () => Answer>();
  const site = { version: options.version ?? { status: 200, body: '{"app":"1.0.3"}' } };
  routes.set(`${SITE}/version.json`, () => site.version);
  let ticketAnswer: Answer = { status: 200, body: JSON.stringify({ ticket: TICKET }) };
  routes.set(`${API}/api/user/stream/ticket`, () => ticketAnswer);
  const requests = shell ? routeHttp(shell, routes) : [];
  let beta = options.beta ?? false;
  TestBed.configureTestingModule({
    providers: [
      { provide: BUILD_SETTINGS, useValue: testSettings },
      provideHttpClient(),
      provideHttpClientTesting(),
      {
        provide: BETA_CHANNEL,
        useValue: { isBetaTester: () => beta, setBetaTester: async (on: boolean) => (beta = on) },
      },
    ],
  });
  const auth = TestBed.inject(AuthService);
  vi.spyOn(auth, 'getToken').mockResolvedValue('session-token');
  const service = TestBed.inject(UpdateService);
  return {
    service,
    auth,
    shell,
    site,
    requests,
    versionChecks: () => requests.filter((r) => r.url.startsWith(`${SITE}/version.json?_=`)).length,
    failTickets: () => (ticketAnswer = { status: 503, body: '' }),
    signIn: async () => {
      auth.currentUser.set(USER);
      TestBed.tick();
      await vi.waitFor(() => expect(FakeEventSource.open().length).toBe(1));
      return FakeEventSource.latest();
    },
  };
}

/** Every console line written during the test, as text. */
function captureConsole() {
  const lines: string[] = [];
  for (const level of ['log', 'info', 'warn', 'error', 'debug'] as const) {
    vi.spyOn(console, level).mockImplementation((...args: unknown[]) => {
      lines.push(args.map((a) => (a instanceof Error ? a.message : String(a))).join(' '));
    });
  }
  return lines;
}

describe('UpdateService', () => {
  afterEach(() => {
    removeFakeShell();
    vi.unstubAllGlobals();
    vi.useRealTimers();
    vi.restoreAllMocks();
    localStorage.clear();
  });

  describe('update check', () => {
    it.each([
      // [beta tester, version file, status, latest, installer]
      [false, '{"app":"1.0.3","beta":"1.0.4-beta"}', 'up-to-date', '1.0.3', 'Nodara-Setup'],
      [true, '{"app":"1.0.3","beta":"1.0.4-beta"}', 'available', '1.0.4-beta', 'Nodara-Beta-Setup'],
      [true, '{"app":"1.0.3"}', 'up-to-date', '1.0.3', 'Nodara-Setup'],
      [false, '{"app":"1.0.4"}', 'available', '1.0.4', 'Nodara-Setup'],
      [false, '{"app":"1.0.2"}', 'up-to-date', '1.0.2', 'Nodara-Setup'],
      [
        true,
        '{"app":"1.0.3","beta":"1.0.3-beta"}',
        'up-to-date',
        '1.0.3-beta',
        'Nodara-Beta-Setup',
      ],
    ] as const)(
      'beta tester %s with %s: %s, offers %s',
      async (beta, body, status, latest, installer) => {
        const { service } = setup({ beta, version: { status: 200, body } });
        await service.checkForUpdates();
        expect(service.currentVersion()).toBe('1.0.3');
        expect(service.status()).toBe(status);
        expect(service.hasUpdate()).toBe(status === 'available');
        expect(service.latestVersion()).toBe(latest);
        expect(service.downloadUrl()).toBe(`${SITE}/downloads/${installer}.AppImage`);
      },
    );

    it.each([
      [{ status: 404, body: '' }, 'HTTP 404'],
      [{ status: 200, body: '{"beta":"1.0.4-beta"}' }, 'Malformed version.json'],
      [{ status: 200, body: '<html>' }, 'Malformed version.json'],
    ])('reports a failed check (%j) as an error', async (version, reason) => {
      const lines = captureConsole();
      const { service } = setup({ version });
      await service.checkForUpdates();
      expect(service.status()).toBe('error');
      expect(lines).toContain(`[UpdateService] checkForUpdates failed: ${reason}`);
    });

    it('is always up to date outside the desktop shell and asks nothing', async () => {
      const fetchSpy = vi.fn();
      vi.stubGlobal('fetch', fetchSpy);
      const { service } = setup({
        shell: false,
        version: { status: 200, body: '{"app":"9.0.0"}' },
      });
      await service.checkForUpdates();
      expect(service.status()).toBe('up-to-date');
      expect(fetchSpy).not.toHaveBeenCalled();
    });

    it('keeps a found update on show while a re-check runs, and drops it when that check finds none', async () => {
      const { service, site } = setup({ version: { status: 200, body: '{"app":"1.0.4"}' } });
      await service.checkForUpdates();
      expect(service.showsUpdate()).toBe(true);
      site.version = { status: 200, body: '{"app":"1.0.3"}' };
      const again = service.checkForUpdates();
      expect(service.status()).toBe('checking');
      expect(service.showsUpdate()).toBe(true);
      await again;
      expect(service.showsUpdate()).toBe(false);
      expect(service.status()).toBe('up-to-date');
    });

    it('runs one more check when asked during a running one, so a new release is not missed', async () => {
      const { service, site, versionChecks } = setup();
      const first = service.checkForUpdates();
      site.version = { status: 200, body: '{"app":"1.0.4"}' };
      await service.checkForUpdates();
      await service.checkForUpdates();
      await first;
      expect(versionChecks()).toBe(2);
      expect(service.status()).toBe('available');
    });
  });

  describe('installing', () => {
    it('hands the installer address to the native command once, and offers the download page after a failure', async () => {
      const { service, shell } = setup({
        beta: true,
        version: { status: 200, body: '{"app":"1.0.3","beta":"1.0.4-beta"}' },
      });
      vi.spyOn(console, 'error').mockImplementation(() => undefined);
      await service.checkForUpdates();
      let fail!: (reason: string) => void;
      const invoke = vi.fn(() => new Promise((_, reject) => (fail = reject)));
      shell!.invoke = invoke;
      const running = service.installAndRestart();
      expect(service.installStatus()).toBe('downloading');
      expect(service.isInstalling()).toBe(true);
      await service.installAndRestart();
      expect(invoke).toHaveBeenCalledTimes(1);
      expect(invoke).toHaveBeenCalledWith('install_update_silent', {
        downloadUrl: `${SITE}/downloads/Nodara-Beta-Setup.AppImage`,
      });
      fail('Update refused: the signature does not match the publisher');
      await running;
      expect(service.installStatus()).toBe('error');
      expect(TestBed.inject(ToastService).toasts()[0]).toMatchObject({
        title: 'Update failed',
        message: 'Update refused: the signature does not match the publisher',
      });
    });

    it('knows from the host when updates come from the system package manager', () => {
      const shell = installFakeShell();
      shell.app = {
        name: 'Nodara',
        version: '1.0.3',
        identifier: 'dev.nodara.app',
        selfUpdate: false,
      } as never;
      const { service } = setup({ shell: false });
      expect(service.installsUpdates()).toBe(false);
    });
  });

  describe('event stream', () => {
    it('opens the signed-in user stream with a ticket and never logs the ticket', async () => {
      const lines = captureConsole();
      const { requests, signIn } = setup();
      const stream = await signIn();
      expect(stream.url).toBe(`${API}/api/user/stream?ticket=${encodeURIComponent(TICKET)}`);
      const ticketRequest = requests.find((r) => r.url.endsWith('/api/user/stream/ticket'))!;
      expect(ticketRequest.method).toBe('POST');
      expect(ticketRequest.headers).toContainEqual(['Authorization', 'Bearer session-token']);
      stream.opened();
      expect(lines).toContain(`[UpdateService] SSE connected to ${API}/api/user/stream`);
      stream.failed();
      expect(lines.filter((l) => l.includes('secret') || l.includes('session-token'))).toEqual([]);
    });

    it('falls back to the public release stream when no ticket can be had', async () => {
      const lines = captureConsole();
      const { failTickets, signIn } = setup();
      failTickets();
      const stream = await signIn();
      expect(stream.url).toBe(`${API}/api/updates/stream`);
      expect(lines).toContain(
        '[UpdateService] Failed to obtain SSE ticket, falling back to public stream',
      );
    });

    it('closes the stream when the user signs out', async () => {
      const { auth, signIn } = setup();
      const stream = await signIn();
      auth.currentUser.set(null);
      TestBed.tick();
      expect(stream.closed).toBe(true);
      expect(FakeEventSource.open()).toEqual([]);
    });

    it('republishes each kind of event on its own stream', async () => {
      const { service, signIn } = setup();
      const stream = await signIn();
      const chat = firstValueFrom(service.chatEvents$);
      const workspace = firstValueFrom(service.workspaceEvents$);
      const discord = firstValueFrom(service.workspaceDiscordEvents$.pipe(take(1), toArray()));
      const received = firstValueFrom(service.invitationReceivedEvents$);
      const accepted = firstValueFrom(service.invitationAcceptedEvents$);
      const cancelled = firstValueFrom(service.invitationCancelledEvents$);
      const changed = firstValueFrom(service.invitationsChangedEvents$);

      stream.send('chat', '{"channelId":"c1","message":{"text":"hi"}}');
      stream.send('workspace_updated', '');
      stream.send('workspace_discord_update', '   ');
      stream.send('workspace_discord_update', ' ws-7 \n');
      stream.send('workspace_invitation_received', '{"workspaceName":"Core"}');
      stream.send('workspace_invitation_accepted', '{"userName":"Bo"}');
      stream.send('workspace_invitation_cancelled', '{"id":"i1"}');
      stream.send('workspace_invitations_changed', '{}');

      expect(await chat).toEqual({ channelId: 'c1', message: { text: 'hi' } });
      await workspace;
      expect(await discord).toEqual(['ws-7']);
      expect(await received).toEqual({ workspaceName: 'Core' });
      expect(await accepted).toEqual({ userName: 'Bo' });
      expect(await cancelled).toEqual({ id: 'i1' });
      expect(await changed).toEqual({});
    });

    it.each([
      ['chat', '{"channelId":"c1"}', '[UpdateService] SSE chat parse error:'],
      ['chat', 'not json', '[UpdateService] SSE chat parse error:'],
      [
        'workspace_invitation_received',
        '{broken',
        '[UpdateService] SSE workspace_invitation_received parse error:',
      ],
      ['', '{"app":', '[UpdateService] SSE message parse error:'],
    ])('drops a %s event with unreadable data %j and says so', async (name, data, warning) => {
      const lines = captureConsole();
      const { service, signIn } = setup();
      const stream = await signIn();
      const chats: unknown[] = [];
      service.chatEvents$.subscribe((e) => chats.push(e));
      stream.send(name, data);
      stream.send('some_future_event', '{"x":1}');
      expect(chats).toEqual([]);
      expect(lines.some((l) => l.startsWith(warning))).toBe(true);
    });

    it.each([
      // [beta tester, announcement, leads to a check]
      [false, '{"app":"1.0.4","channel":"stable"}', true],
      [false, '{"app":"1.0.4"}', true],
      [false, '{"app":"1.0.4-beta","channel":"beta"}', false],
      [true, '{"app":"1.0.4-beta","channel":"beta"}', true],
      [false, '{"app":"1.0.3","channel":"stable"}', false],
      [true, '{"app":"1.0.2","channel":"beta"}', false],
      [false, '{"channel":"stable"}', false],
    ] as const)('beta tester %s, announcement %s: checks %s', async (beta, data, checks) => {
      const lines = captureConsole();
      const { signIn, versionChecks } = setup({ beta });
      const stream = await signIn();
      stream.send('', data);
      if (checks) {
        await vi.waitFor(() => expect(versionChecks()).toBe(1));
        const release = JSON.parse(data);
        expect(lines).toContain(
          `[UpdateService] 🔔 SSE push: new ${release.channel ?? 'stable'} version ${release.app} broadcasted!`,
        );
      } else {
        // The handler is synchronous up to the request: nothing was started.
        expect(versionChecks()).toBe(0);
      }
    });

    it('backs off 3.0, 4.5, 6.8, 10.1, 15.2 and then 22.8 s for good, resuming after the last event', async () => {
      vi.useFakeTimers();
      const lines = captureConsole();
      const { signIn } = setup();
      const first = await signIn();
      first.opened();
      first.send('workspace_updated', '', '41');
      first.send('workspace_updated', '', '42');
      const delays = [3000, 4500, 6750, 10125, 15187.5, 22781.25, 22781.25, 22781.25];
      const shown = ['3.0', '4.5', '6.8', '10.1', '15.2', '22.8', '22.8', '22.8'];
      let stream = first;
      for (let i = 0; i < delays.length; i++) {
        stream.failed();
        expect(stream.closed).toBe(true);
        expect(lines.at(-1)).toBe(
          `[UpdateService] SSE connection error — scheduling reconnect in ${shown[i]}s (attempt ${Math.min(i + 1, 6)}).`,
        );
        const before = FakeEventSource.instances.length;
        // Timers run on whole milliseconds.
        await vi.advanceTimersByTimeAsync(Math.floor(delays[i]) - 1);
        expect(FakeEventSource.instances.length).toBe(before);
        await vi.advanceTimersByTimeAsync(1);
        await vi.waitFor(() => expect(FakeEventSource.instances.length).toBe(before + 1));
        stream = FakeEventSource.latest();
        expect(stream.url).toContain('lastEventId=42');
      }
      // A successful opening starts the schedule over.
      stream.opened();
      stream.failed();
      expect(lines.at(-1)).toContain('reconnect in 3.0s (attempt 1)');
    });

    it('polls hourly while the stream stays down, and stops once it is back', async () => {
      vi.useFakeTimers();
      const lines = captureConsole();
      const { signIn, versionChecks } = setup();
      const stream = await signIn();
      stream.failed();
      // Reconnection attempts that neither open nor fail keep the polling alive.
      await vi.advanceTimersByTimeAsync(FALLBACK_POLL_MS);
      await vi.waitFor(() => expect(versionChecks()).toBe(1));
      expect(lines).toContain('[UpdateService] Fallback poll triggered (1h interval)');
      FakeEventSource.latest().opened();
      await vi.advanceTimersByTimeAsync(2 * FALLBACK_POLL_MS);
      expect(versionChecks()).toBe(1);
    });
  });
});
