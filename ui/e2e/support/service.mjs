// Starts the real companion service on loopback with a throw-away SQLite database and a mail
// outbox, serving the built interface as its web deployment.
import { spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, existsSync, openSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

export const ROOT = resolve(import.meta.dirname, '../../..');
export const SERVICE_BIN = resolve(
  process.env.BUILD_DIR ?? join(ROOT, 'build'),
  'bin/nodara-service',
);
// NODARA_UI_DIST lets a second checkout's build be tested without touching ui/dist.
export const WEB_ROOT = process.env.NODARA_UI_DIST ?? join(ROOT, 'ui/dist/nodara/browser');
export const HEALTH_TOKEN = 'nodara-api-v1';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export class Service {
  constructor(extraArgs = []) {
    this.extraArgs = extraArgs;
    this.dir = mkdtempSync(join(tmpdir(), 'nodara-e2e-'));
    this.outbox = join(this.dir, 'outbox');
    this.child = null;
    this.port = 0;
  }

  get url() {
    return `http://127.0.0.1:${this.port}`;
  }

  async start() {
    if (!existsSync(SERVICE_BIN)) throw new Error(`companion service not built: ${SERVICE_BIN}`);
    if (!existsSync(join(WEB_ROOT, 'index.html')))
      throw new Error(`interface not built: ${WEB_ROOT}`);
    // The first start takes any free port and reports it; a restart keeps that port, so pages
    // and apps pointed at the service find it again.
    const logFile = join(this.dir, 'service.log');
    const logStart = existsSync(logFile) ? readFileSync(logFile, 'utf8').length : 0;
    const log = openSync(logFile, 'a');
    this.child = spawn(
      SERVICE_BIN,
      [
        '--listen',
        `127.0.0.1:${this.port}`,
        '--database',
        `sqlite:${join(this.dir, 'nodara.db')}`,
        '--mail-outbox',
        this.outbox,
        '--web-root',
        WEB_ROOT,
        '--health-token',
        HEALTH_TOKEN,
        ...this.extraArgs,
      ],
      { stdio: ['ignore', log, log] },
    );
    const exited = new Promise((r) => this.child.once('exit', (code) => r(code)));
    for (let i = 0; i < 600; i++) {
      const early = await Promise.race([exited, sleep(50).then(() => undefined)]);
      if (early !== undefined) throw new Error(`service exited with ${early}:\n${this.log()}`);
      const listening = /listening on 127\.0\.0\.1:(\d+)/.exec(this.log().slice(logStart));
      if (!listening) continue;
      this.port = Number(listening[1]);
      try {
        const res = await fetch(`${this.url}/api/health`);
        if (res.ok) return;
      } catch {
        // not listening yet
      }
    }
    throw new Error(`service did not answer /api/health within 30 s:\n${this.log()}`);
  }

  async stop() {
    if (!this.child || this.child.exitCode !== null) return;
    const done = new Promise((r) => this.child.once('exit', r));
    this.child.kill('SIGTERM');
    const timer = setTimeout(() => this.child.kill('SIGKILL'), 10000);
    await done;
    clearTimeout(timer);
  }

  async dispose() {
    await this.stop();
    rmSync(this.dir, { recursive: true, force: true });
  }

  log() {
    try {
      return readFileSync(join(this.dir, 'service.log'), 'utf8');
    } catch {
      return '';
    }
  }

  mails(to) {
    if (!existsSync(this.outbox)) return [];
    return readdirSync(this.outbox)
      .filter((f) => f.endsWith('.eml'))
      .sort()
      .map((f) => readFileSync(join(this.outbox, f), 'utf8'))
      .filter((text) =>
        text.split('\n').some((l) => l.toLowerCase() === `to: ${to.toLowerCase()}`),
      );
  }

  /** The code of the newest mail to `to`, waiting for it to arrive. */
  async latestCode(to, previousCount = 0) {
    for (let i = 0; i < 100; i++) {
      const mails = this.mails(to);
      if (mails.length > previousCount) {
        const code = /^Code: (\d{6})$/m.exec(mails.at(-1));
        if (code) return code[1];
      }
      await sleep(50);
    }
    throw new Error(`no code mailed to ${to} within 5 s`);
  }

  async post(path, body, token) {
    const res = await fetch(`${this.url}${path}`, {
      method: 'POST',
      headers: {
        'Content-Type': 'application/json',
        ...(token ? { Authorization: `Bearer ${token}` } : {}),
      },
      body: JSON.stringify(body),
    });
    return { status: res.status, body: await res.json().catch(() => null) };
  }

  /** An account whose e-mail is verified, made through the API. */
  async verifiedAccount(email, password) {
    const reg = await this.post('/api/auth/register', {
      email,
      password,
      name: email.split('@')[0],
    });
    if (reg.status !== 200) throw new Error(`register ${reg.status} ${JSON.stringify(reg.body)}`);
    const code = await this.latestCode(email);
    const ver = await this.post('/api/auth/verify-email', { email, code });
    if (ver.status !== 200) throw new Error(`verify ${ver.status} ${JSON.stringify(ver.body)}`);
    return ver.body.token;
  }
}
