// Public tunnels in the real desktop host with the real ssh client, against a local stand-in for
// the tunnelling services (OpenSSH's server on a loopback port whose forced command prints a
// public address). The first provider points at a closed port and fails, the second reaches the
// stand-in: its address is recognised and shown on the card and in the terminal panel, and the
// remote forward really carries a request to the local port. Once the stand-in shows another
// host key at the same address, the provider fails before any session reaches the service.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readdirSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import {
  SESSION_CREDENTIAL,
  accountUser,
  addLocalProject,
  addWorkspace,
  armTestHandles,
  chooseCardAction,
  endDesktop,
  launchApp,
  logIn,
  openWorkspacesView,
  projectCard,
  quickService,
  runInPage,
  tabLines as tabLinesOf,
  until,
  waitForTabLine,
} from './support/desktop.mjs';
import { SshdStandIn, freePort } from './support/sshd.mjs';

const EMAIL = 'desk-tunnels@example.com';
const PASSWORD = 'correct horse battery';
const TUNNEL_SETTINGS_KEY = 'nodara-tunnel-providers';
const PUBLIC_URL = `https://e2e-${process.pid}.lhr.life`;
const GREETING = `hello through the tunnel ${process.pid}`;

/** Pids of live ssh clients whose command line names `port` (read from /proc). */
function sshClientsFor(port) {
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const argv = readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0');
      const state = readFileSync(`/proc/${entry}/stat`, 'utf8');
      if (/^\S+ \(.*\) Z/.test(state)) continue;
      const at = argv.indexOf('-p');
      if (argv[0].endsWith('ssh') && at > 0 && argv[at + 1] === String(port)) {
        found.push(Number(entry));
      }
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

describe('public tunnels in the desktop app', () => {
  const service = quickService();
  let user;
  let driver;
  let app;
  let sshd;
  let site;
  let sitePort;
  let closedPort;
  let projectId;

  const run = (body, args) => runInPage(app, body, args);
  const tabLines = (id) => tabLinesOf(app, id);
  // What the app and the stand-in said, to tell a refused key from a slow machine.
  const waitForLine = (id, text) =>
    waitForTabLine(app, id, text, {
      explain: async () =>
        `--- tab ---\n${(await tabLines(id)).join('\n')}\n--- sshd ---\n${sshd.log}`,
    });

  const card = projectCard('site');
  const cardMenu = (item) => chooseCardAction(app, 'site', item);

  before(async () => {
    // The local site the tunnel exposes.
    site = createServer((_, res) => res.end(GREETING));
    await new Promise((resolve) => site.listen(0, '127.0.0.1', resolve));
    sitePort = site.address().port;
    closedPort = await freePort();

    ({ user } = await accountUser(service, EMAIL, PASSWORD));
    sshd = new SshdStandIn(user.env.HOME, PUBLIC_URL);
    await sshd.start();

    ({ driver, app } = await launchApp(user.env));
    await logIn(app, EMAIL, PASSWORD);
    // The services' hosts, ports, accounts and address patterns are the user's settings.
    const providers = [
      {
        name: 'Pinggy',
        host: '127.0.0.1',
        account: sshd.account,
        port: closedPort,
        remotePort: 0,
        pseudoTerminal: false,
        urlPattern: 'https://[a-z0-9-]+(?:\\.[a-z0-9-]+)*\\.pinggy\\.(?:link|online|io)',
      },
      {
        name: 'localhost.run',
        host: '127.0.0.1',
        account: sshd.account,
        port: sshd.port,
        remotePort: 0,
        pseudoTerminal: true,
        urlPattern: 'https://[a-z0-9-]+\\.lhr\\.life',
      },
    ];
    await armTestHandles(app, {
      storage: { [TUNNEL_SETTINGS_KEY]: JSON.stringify(providers) },
      email: EMAIL,
    });
    const workspaceId = await addWorkspace(app, 'Tunnels');
    const folder = join(user.env.HOME, 'code', 'site');
    mkdirSync(folder, { recursive: true });
    projectId = (await addLocalProject(app, 'site', folder, workspaceId)).id;
    await run('dl.workspaces.setActive(arguments[0])', [workspaceId]);
    await openWorkspacesView(app);
    await app.waitFor(`!!${card}`, 'the site card');
  });

  after(async () => {
    await endDesktop({ app, driver, user, credentials: [SESSION_CREDENTIAL] });
    await sshd?.dispose();
    await service.dispose();
    site?.close();
  });

  it('falls back to the second provider, shows its address and forwards to the local port', async () => {
    // The browser's port question answers with the site's port.
    await app.execute(`window.prompt = () => arguments[0];`, [String(sitePort)]);
    await cardMenu('Expose Port (Tunnel)');
    await waitForLine(projectId, `[tunnel] ✔ Tunnel established via localhost.run: ${PUBLIC_URL}`);
    const lines = await tabLines(projectId);
    const order = [
      `[nodara] 🌐 Starting public tunnel on port ${sitePort}...`,
      '[nodara] 💡 Trying Pinggy...',
      '[nodara] ⚠️ Pinggy failed. Trying next provider...',
      '[nodara] 💡 Trying localhost.run...',
      `[tunnel] ✔ Tunnel established via localhost.run: ${PUBLIC_URL}`,
    ].map((text) => lines.indexOf(text));
    assert.ok(
      order.every((at, i) => at >= 0 && (i === 0 || at > order[i - 1])),
      `the tunnel's lines out of order:\n${lines.join('\n')}`,
    );
    // ssh's own reason for the first failure reaches the tab.
    assert.ok(
      lines.some((l) => l.includes(`port ${closedPort}: Connection refused`)),
      lines.join('\n'),
    );
    assert.equal(await run('rn.runner.tunnelUrls()[arguments[0]]', [projectId]), PUBLIC_URL);
    assert.equal(sshd.sessions(), 1);

    // Shown on the card and in the panel, the address as a link.
    await app.waitFor(
      `${card}?.querySelector('.badge.tunnel')?.textContent.trim() === 'Tunnel Active'`,
      'the card marked as tunnelled',
    );
    await app.waitFor(
      `[...document.querySelectorAll('app-terminal-panel .line a')].some((a) => a.getAttribute('href') === ${JSON.stringify(PUBLIC_URL)})`,
      'the public address as a link in the panel',
    );
    // The development server is asked to accept the public host name (this folder has none).
    await waitForLine(
      projectId,
      '[nodara] ⚠️ No supported dev server config (angular.json / vite) found to patch.',
    );

    // The key the app made is the one the service let in, and the service's host key is now
    // recorded in the app's own known-hosts file.
    const ssh = join(user.env.HOME, '.ssh');
    assert.ok(existsSync(join(ssh, 'id_ed25519')), 'the app made no key');
    const known = execFileSync(
      'ssh-keygen',
      ['-F', `[127.0.0.1]:${sshd.port}`, '-f', join(ssh, 'nodara_known_hosts')],
      { encoding: 'utf8' },
    );
    assert.match(known, /ssh-ed25519 /);

    // The remote end of the forward reaches the local site.
    const allocated = await until('the remote forward allocated', async () => {
      for (const l of await tabLines(projectId)) {
        const m = /Allocated port (\d+) for remote forward to localhost:(\d+)/.exec(l);
        if (m && Number(m[2]) === sitePort) return Number(m[1]);
      }
      return false;
    });
    const answer = await (await fetch(`http://127.0.0.1:${allocated}/`)).text();
    assert.equal(answer, GREETING);
  });

  it('stops the tunnel from the card', async () => {
    assert.equal(sshClientsFor(sshd.port).length, 1, 'no ssh client of the tunnel is running');
    await cardMenu('Stop Tunnel');
    await waitForLine(projectId, '[nodara] ■ Tunnel stopped by user.');
    await until('the ssh client gone', () => sshClientsFor(sshd.port).length === 0, 10_000);
    await app.waitFor(`!${card}?.querySelector('.badge.tunnel')`, 'the card without a tunnel');
    assert.deepEqual(await run('rn.runner.tunnelUrls()'), {});
  });

  it('fails the provider once the service shows another host key', async () => {
    await sshd.restartWithNewHostKey();
    const before = (await tabLines(projectId)).length;
    await run('rn.runner.exposePort(dl.projects.get(arguments[0]), arguments[1])', [
      projectId,
      sitePort,
    ]);
    await waitForLine(
      projectId,
      '[nodara] ✖ All tunnel providers failed. Check your network connection.',
    );
    const lines = (await tabLines(projectId)).slice(before);
    assert.ok(lines.includes('[nodara] ⚠️ localhost.run failed. Trying next provider...'));
    assert.ok(
      lines.some((l) => l.includes('REMOTE HOST IDENTIFICATION HAS CHANGED')),
      lines.join('\n'),
    );
    assert.ok(!lines.some((l) => l.includes('[tunnel] ✔')), lines.join('\n'));
    assert.equal(sshd.sessions(), 1, 'a session reached the service behind the new key');
    assert.deepEqual(await run('rn.runner.tunnelUrls()'), {});
    assert.equal(await run('rn.runner.activeTunnels().size'), 0);
    assert.equal(sshClientsFor(sshd.port).length, 0);
  });
});
