// A stand-in for a public SSH reverse-tunnel service: OpenSSH's own server on a free loopback
// port, with its own host key, that lets in only the key the app made under `home` and answers
// every session with a forced command printing a public address, as the real services do.
//
// Everything lives in one temporary folder and goes however the test process ends: the server
// and the folder are held by pipes from this process, and each session's command ends once the
// folder is gone or its client stops reading.
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir, userInfo } from 'node:os';
import { join } from 'node:path';

const SSHD = '/usr/sbin/sshd';

/** A loopback port that was free a moment ago (bound to port 0, read back and released). */
export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

export class SshdStandIn {
  /** @param home the app user's home: the server lets in `{home}/.ssh/id_ed25519.pub` only. */
  constructor(home, url) {
    if (!existsSync(SSHD)) {
      throw new Error(`${SSHD} is missing: install openssh-server (scripts/setup.sh does)`);
    }
    this.url = url;
    this.account = userInfo().username;
    this.dir = mkdtempSync(join(tmpdir(), 'nodara-sshd-'));
    this.sessionsFile = join(this.dir, 'sessions');
    // The folder goes with this process, even when it is killed.
    this.keeper = spawn('sh', ['-c', 'cat >/dev/null; rm -rf "$1"', 'keeper', this.dir], {
      stdio: ['pipe', 'ignore', 'ignore'],
    });
    this.keeper.unref();
    this.keeper.stdin.unref();

    const service = join(this.dir, 'service.sh');
    writeFileSync(
      service,
      [
        '#!/bin/sh',
        `echo session >> '${this.sessionsFile}'`,
        // The address in the words localhost.run uses.
        `echo '${new URL(url).host} tunneled with tls termination, ${url}'`,
        // Alive like a real service while its client reads and the stand-in exists.
        `while [ -d '${this.dir}' ] && echo; do sleep 1; done`,
        '',
      ].join('\n'),
      { mode: 0o755 },
    );
    this.config = join(this.dir, 'sshd_config');
    this.hostKey = join(this.dir, 'host_ed25519');
    writeFileSync(
      this.config,
      [
        'ListenAddress 127.0.0.1',
        `HostKey ${this.hostKey}`,
        'PidFile none',
        // The public half of the app's own key is the one authorised key.
        `AuthorizedKeysFile ${join(home, '.ssh', 'id_ed25519.pub')}`,
        // The files sit below world-writable /tmp, which strict modes refuse.
        'StrictModes no',
        'UsePAM no',
        'PubkeyAuthentication yes',
        'PasswordAuthentication no',
        'KbdInteractiveAuthentication no',
        'PermitRootLogin prohibit-password',
        'AllowTcpForwarding remote',
        'X11Forwarding no',
        'PrintMotd no',
        'PrintLastLog no',
        `ForceCommand ${service}`,
        '',
      ].join('\n'),
    );
    this.server = null;
    this.log = '';
  }

  /** Starts the server (on `port`, else a free one) with a fresh host key. */
  async start(port) {
    rmSync(this.hostKey, { force: true });
    rmSync(`${this.hostKey}.pub`, { force: true });
    execFileSync('ssh-keygen', [
      '-q',
      '-t',
      'ed25519',
      '-N',
      '',
      '-C',
      'stand-in',
      '-f',
      this.hostKey,
    ]);
    // Run as root, the server needs its privilege separation folder, which the package's
    // service creates at boot and a container never boots.
    if (process.getuid?.() === 0) mkdirSync('/run/sshd', { recursive: true, mode: 0o755 });
    this.port = port ?? (await freePort());
    const server = spawn(
      'sh',
      [
        '-c',
        '"$1" -D -e -f "$2" -p "$3" & cat >/dev/null; kill $! 2>/dev/null; wait',
        'sshd',
        SSHD,
        this.config,
        String(this.port),
      ],
      { stdio: ['pipe', 'ignore', 'pipe'] },
    );
    server.unref();
    server.stdin.unref();
    server.stderr.unref();
    this.server = server;
    this.log = '';
    const listening = `Server listening on 127.0.0.1 port ${this.port}.`;
    await new Promise((resolve, reject) => {
      const timer = setTimeout(
        () => reject(new Error(`sshd did not listen on ${this.port} within 10 s:\n${this.log}`)),
        10_000,
      );
      server.stderr.on('data', (chunk) => {
        this.log += chunk;
        if (this.log.includes(listening)) {
          clearTimeout(timer);
          resolve();
        }
      });
      server.once('exit', (code) => {
        clearTimeout(timer);
        reject(new Error(`sshd ended (code ${code}) before listening:\n${this.log}`));
      });
    });
    server.removeAllListeners('exit');
  }

  /** Stops the server; the sessions' commands end with their clients. */
  async stop() {
    const server = this.server;
    this.server = null;
    if (!server || server.exitCode !== null) return;
    const ended = new Promise((resolve) => server.once('exit', resolve));
    server.stdin.end();
    await ended;
  }

  /** The same service on the same address, now showing a host key it never had. */
  async restartWithNewHostKey() {
    await this.stop();
    await this.start(this.port);
  }

  /** How many sessions reached the service's command. */
  sessions() {
    return existsSync(this.sessionsFile)
      ? readFileSync(this.sessionsFile, 'utf8').split('\n').filter(Boolean).length
      : 0;
  }

  async dispose() {
    await this.stop();
    this.keeper.stdin.end();
  }
}
