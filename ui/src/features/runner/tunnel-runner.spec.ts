import { TestBed } from '@angular/core/testing';
import { DialogBridge } from '../../core/native/dialog-bridge';
import { NativeService } from '../../core/native/native.service';
import { Project, ProjectLogLine } from '../projects';
import { ProjectSecretService } from '../vault';
import { FakeProcessHost } from './fake-process-host';
import { ProcessHost } from './process-host';
import { ProjectRunnerService } from './project-runner.service';
import {
  DEFAULT_TUNNEL_PROVIDERS,
  TUNNEL_SETTINGS_KEY,
  TunnelProvider,
  tunnelCommand,
  tunnelFiles,
  tunnelProviderProblem,
} from './tunnel-providers';
import { TUNNEL_GRACE_MS } from './tunnel-runner';

const settle = async () => {
  for (let i = 0; i < 20; i++) await Promise.resolve();
};

const project = (over: Partial<Project> = {}): Project => ({
  id: 'p1',
  name: 'Web',
  path: '/work/web',
  stack: 'react',
  status: 'running',
  type: 'local',
  icon: 'box',
  ide: 'none',
  isCloned: true,
  isDirty: false,
  needsPush: false,
  lastSyncedOrder: 0,
  ...over,
});

const provider = (over: Partial<TunnelProvider> = {}): TunnelProvider => ({
  name: 'First',
  host: 'tunnel.example.test',
  account: 'free.user_1',
  port: 2222,
  remotePort: 0,
  pseudoTerminal: false,
  urlPattern: 'https://[a-z0-9-]+\\.first\\.test',
  ...over,
});

describe('tunnel provider settings', () => {
  it.each<[Partial<TunnelProvider>, string | null]>([
    [{}, null],
    [{ host: 'localhost' }, null],
    [{ host: '-oProxyCommand=touch /tmp/x' }, 'its host is not a DNS name'],
    [{ host: 'a b.test' }, 'its host is not a DNS name'],
    [{ host: 'evil.test -R 1' }, 'its host is not a DNS name'],
    [
      { account: '-oProxyCommand=x' },
      'its account may hold only letters, digits, dots, hyphens and underscores',
    ],
    [
      { account: 'a@b' },
      'its account may hold only letters, digits, dots, hyphens and underscores',
    ],
    [{ account: '' }, 'its account may hold only letters, digits, dots, hyphens and underscores'],
    [{ port: 0 }, 'its port is not a port number'],
    [{ port: 70000 }, 'its port is not a port number'],
    [{ remotePort: -1 }, 'its remote port is not a port number'],
    [{ urlPattern: '(' }, 'its URL pattern is not a regular expression'],
  ])('%o → %s', (over, problem) => {
    expect(tunnelProviderProblem(provider(over))).toBe(problem);
  });

  it('the defaults are valid and the forward is passed as separate arguments', () => {
    for (const p of DEFAULT_TUNNEL_PROVIDERS) expect(tunnelProviderProblem(p)).toBeNull();
    const args = tunnelCommand(provider(), 5173).args;
    expect(args.slice(-3)).toEqual(['-R', '0:localhost:5173', 'free.user_1@tunnel.example.test']);
    expect(args).toContain('-T');
    expect(args).toContain('StrictHostKeyChecking=accept-new');
  });

  // ssh reads these option values as words of its own config syntax: spaces, quotes and
  // backslashes are escaped and "%" doubled, so each path reaches ssh as it is.
  it.each<[string, string | null, string | null]>([
    [
      '/home/u/.ssh/id_ed25519',
      'IdentityFile=/home/u/.ssh/id_ed25519',
      'UserKnownHostsFile=/home/u/.ssh/nodara_known_hosts',
    ],
    [
      "/home/Ana Maria/50% o'k/.ssh/id_ed25519",
      "IdentityFile=/home/Ana\\ Maria/50%%\\ o\\'k/.ssh/id_ed25519",
      "UserKnownHostsFile=/home/Ana\\ Maria/50%%\\ o\\'k/.ssh/nodara_known_hosts",
    ],
    [
      'C:\\Users\\Jo Silva\\.ssh\\id_ed25519',
      'IdentityFile=C:\\\\Users\\\\Jo\\ Silva\\\\.ssh\\\\id_ed25519',
      'UserKnownHostsFile=C:\\\\Users\\\\Jo\\ Silva\\\\.ssh\\\\nodara_known_hosts',
    ],
    // ssh would expand "${...}" from its environment, with no way to escape it.
    ['/home/${USER}/.ssh/id_ed25519', null, 'UserKnownHostsFile=~/.ssh/nodara_known_hosts'],
  ])('the key at %s is the one ssh offers, beside its known-hosts file', (key, identity, known) => {
    const args = tunnelCommand(provider(), 5173, tunnelFiles(key)).args;
    expect(args.find((a) => a.startsWith('IdentityFile=')) ?? null).toBe(identity);
    expect(args.find((a) => a.startsWith('UserKnownHostsFile='))).toBe(known);
  });

  it('without a key path ssh keeps its own identities and the known-hosts file in ~/.ssh', () => {
    for (const answer of [undefined, null, 42, 'id_ed25519']) {
      const args = tunnelCommand(provider(), 5173, tunnelFiles(answer)).args;
      expect(args.some((a) => a.startsWith('IdentityFile='))).toBe(false);
      expect(args).toContain('UserKnownHostsFile=~/.ssh/nodara_known_hosts');
    }
  });
});

describe('public tunnels', () => {
  let host: FakeProcessHost;
  let runner: ProjectRunnerService;
  let lines: ProjectLogLine[];
  let confirmAnswer: boolean;

  beforeEach(() => {
    vi.useFakeTimers();
    host = new FakeProcessHost();
    host.answers['ensure_ssh_key'] = {
      key_path: '/home/u/.ssh/id_ed25519',
      is_newly_generated: false,
    };
    host.answers['execute'] = () => ({ code: 0, stdout: 'PATCHED\n', stderr: '' });
    confirmAnswer = false;
    localStorage.setItem(
      TUNNEL_SETTINGS_KEY,
      JSON.stringify([
        provider(),
        provider({
          name: 'Second',
          host: 'second.test',
          remotePort: 80,
          urlPattern: 'https://[a-z]+\\.second\\.test',
        }),
      ]),
    );
    TestBed.configureTestingModule({
      providers: [
        { provide: ProcessHost, useValue: host },
        { provide: NativeService, useValue: {} },
        { provide: ProjectSecretService, useValue: {} },
        { provide: DialogBridge, useValue: { confirm: async () => confirmAnswer } },
      ],
    });
    runner = TestBed.inject(ProjectRunnerService);
    lines = [];
    runner.logs$.subscribe((l) => lines.push(l));
  });
  afterEach(() => {
    vi.useRealTimers();
    localStorage.removeItem(TUNNEL_SETTINGS_KEY);
  });

  const texts = () => lines.map((l) => l.text);

  it("tries the next provider when the first exits, and recognises the second one's URL", async () => {
    const opening = runner.exposePort(project(), 5173);
    await settle();
    expect(host.last('ssh')!.request.args.at(-1)).toBe('free.user_1@tunnel.example.test');
    // The key the native command made sure of is the one offered, whatever ssh takes "~" for.
    expect(host.last('ssh')!.request.args).toEqual(
      expect.arrayContaining([
        'IdentityFile=/home/u/.ssh/id_ed25519',
        'UserKnownHostsFile=/home/u/.ssh/nodara_known_hosts',
      ]),
    );
    host.last('ssh')!.out('Permission denied (publickey).', 'stderr');
    host.last('ssh')!.exit(255);
    await settle();
    const second = host.last('ssh')!;
    expect(second.request.args.slice(-3)).toEqual([
      '-R',
      '80:localhost:5173',
      'free.user_1@second.test',
    ]);
    second.out('abc123.second.test tunneled with tls termination, https://abc.second.test');
    await settle();
    await opening;
    expect(runner.tunnelUrls()).toEqual({ p1: 'https://abc.second.test' });
    expect(runner.activeTunnels().has('p1')).toBe(true);
    expect(texts()).toEqual(
      expect.arrayContaining([
        '[nodara] 🌐 Starting public tunnel on port 5173...',
        '[nodara] 💡 Trying First...',
        '[nodara] ⚠️ First failed. Trying next provider...',
        '[nodara] 💡 Trying Second...',
        '[tunnel] ✔ Tunnel established via Second: https://abc.second.test',
        '[nodara] 🔧 Auto-configuring dev server to allow "abc.second.test"...',
      ]),
    );
    // The host name reaches the patch program as an argument of its own.
    expect(host.executions[0].args.slice(-2)).toEqual(['/work/web', 'abc.second.test']);
    await runner.stopTunnel('p1');
    expect(second.killed).toBe(true);
    expect(runner.activeTunnels().size).toBe(0);
    expect(runner.tunnelUrls()).toEqual({});
    expect(texts().at(-1)).toBe('[nodara] ■ Tunnel stopped by user.');
  });

  it('counts a provider that is still alive after the grace time as working, URL or not', async () => {
    const opening = runner.exposePort(project(), '3000');
    await settle();
    await vi.advanceTimersByTimeAsync(TUNNEL_GRACE_MS);
    await opening;
    expect(host.children.length).toBe(1);
    expect(runner.activeTunnels().has('p1')).toBe(true);
    host.last('ssh')!.exit(1);
    await settle();
    expect(texts().at(-1)).toBe('[nodara] ✖ Tunnel exited with code 1.');
    expect(runner.activeTunnels().size).toBe(0);
  });

  it('skips a provider whose settings are unsafe and reports when all fail', async () => {
    localStorage.setItem(
      TUNNEL_SETTINGS_KEY,
      JSON.stringify([provider({ host: '-oProxyCommand=sh' }), provider({ name: 'Second' })]),
    );
    const opening = runner.exposePort(project(), 3000);
    await settle();
    expect(host.children.length).toBe(1);
    host.last('ssh')!.exit(255);
    await settle();
    await opening;
    expect(texts()).toContain('[nodara] ⚠️ First is not usable: its host is not a DNS name.');
    expect(texts().at(-1)).toBe(
      '[nodara] ✖ All tunnel providers failed. Check your network connection.',
    );
    expect(runner.activeTunnels().size).toBe(0);
  });

  it('keeps one tunnel overall unless the user agrees to replace it', async () => {
    const first = runner.exposePort(project(), 3000);
    await settle();
    await vi.advanceTimersByTimeAsync(TUNNEL_GRACE_MS);
    await first;
    await runner.exposePort(project({ id: 'p2' }), 4000);
    expect(texts().at(-1)).toBe('[nodara] 🚫 Tunnel creation cancelled by user.');
    expect(host.children.length).toBe(1);
    await runner.exposePort(project(), 3000);
    expect(texts().at(-1)).toBe('[nodara] 🔌 Tunnel is already running.');
    confirmAnswer = true;
    const second = runner.exposePort(project({ id: 'p2' }), 4000);
    await settle();
    expect(host.children[0].killed).toBe(true);
    await vi.advanceTimersByTimeAsync(TUNNEL_GRACE_MS);
    await second;
    expect([...runner.activeTunnels()]).toEqual(['p2']);
  });
});
