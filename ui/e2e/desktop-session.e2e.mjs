// The session token inside the real desktop host: kept in the OS credential store (a real
// gnome-keyring), never in a file, moved out of an older plain store file, restored at restart.
// Needs a display and a Secret Service: the suite runs it under Xvfb in a private D-Bus session.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import {
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  readdirSync,
  rmSync,
  statSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { Driver } from '../../host/e2e/webdriver.mjs';
import { ROOT } from './support/service.mjs';

const BINARY = resolve(
  process.env.NODARA_BIN ?? join(process.env.BUILD_DIR ?? join(ROOT, 'build'), 'bin/nodara'),
);
const CREDENTIAL = 'nodara_session_token';
const b64url = (value) => Buffer.from(JSON.stringify(value)).toString('base64url');
const EMAIL = 'desk@example.com';
const TOKEN = `${b64url({ alg: 'HS256', typ: 'JWT' })}.${b64url({ sub: 'desk-1', email: EMAIL, provider: 'local' })}.c2lnbmF0dXJl`;

const root = mkdtempSync(join(tmpdir(), 'nodara-desktop-session-'));
const env = { ...process.env, NODARA_SKIP_SCHEME_REGISTRATION: '1' };
for (const [key, dir] of [
  ['HOME', 'home'],
  ['XDG_DATA_HOME', 'data'],
  ['XDG_CONFIG_HOME', 'config'],
  ['XDG_CACHE_HOME', 'cache'],
  ['XDG_RUNTIME_DIR', 'run'],
]) {
  env[key] = join(root, dir);
  mkdirSync(env[key], { recursive: true, mode: 0o700 });
}
const dataFolder = join(env.XDG_DATA_HOME, 'dev.nodara.app');
const sessionFile = join(dataFolder, 'nodara_auth.bin');

function filesContaining(dir, needle) {
  const hits = [];
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    const info = statSync(path, { throwIfNoEntry: false });
    if (!info) continue;
    if (info.isDirectory()) hits.push(...filesContaining(path, needle));
    else if (info.isFile() && readFileSync(path).includes(needle)) hits.push(path);
  }
  return hits;
}

async function appEnded() {
  const lock = join(env.XDG_RUNTIME_DIR, 'dev.nodara.app.lock');
  for (let i = 0; i < 200; i++) {
    try {
      execFileSync('flock', ['-n', lock, 'true']);
      return;
    } catch {
      await sleep(50);
    }
  }
  throw new Error('the app did not end');
}

async function waitFor(session, expression, what) {
  for (let i = 0; i < 300; i++) {
    const value = await session.execute(`return ${expression}`);
    if (value) return value;
    await sleep(50);
  }
  throw new Error(`timed out waiting for ${what}`);
}

const shownUser = (session) =>
  waitFor(
    session,
    `document.querySelector('[data-testid=session-user]')?.textContent.trim()`,
    'the main layout',
  );

describe('session token in the desktop host', () => {
  let driver;
  let app;

  before(async () => {
    if (!existsSync(BINARY)) throw new Error(`desktop host not built: ${BINARY}`);
    driver = await Driver.start(env);
  });

  after(async () => {
    try {
      await app?.close();
    } catch {
      // already closed
    }
    driver?.stop();
    await appEnded().catch(() => undefined);
    // The web view's helper processes may still be flushing their caches for a moment.
    for (let i = 0; i < 20; i++) {
      try {
        rmSync(root, { recursive: true, force: true });
        break;
      } catch {
        await sleep(250);
      }
    }
  });

  async function launch() {
    app = await driver.newSession(BINARY, ['--automation']);
    await app.waitForShell();
  }

  async function restart() {
    await app.close();
    await appEnded();
    await launch();
  }

  it('moves a token from an older plain store file into the credential store', async () => {
    mkdirSync(dataFolder, { recursive: true });
    writeFileSync(
      sessionFile,
      JSON.stringify({
        jwt_token: TOKEN,
        current_user: {
          id: 'desk-1',
          email: EMAIL,
          name: '',
          avatarUrl: null,
          provider: 'local',
          globalRole: 'user',
        },
      }),
    );
    await launch();
    assert.equal(await shownUser(app), EMAIL);
    await waitFor(app, `!document.body.textContent.includes('Booting')`, 'boot');

    const stored = await app.call('shell.plugin("credentials", "get", { name: arguments[0] })', [
      CREDENTIAL,
    ]);
    assert.deepEqual(stored, { ok: true, value: TOKEN });
    for (let i = 0; i < 100 && readFileSync(sessionFile, 'utf8').includes(TOKEN); i++)
      await sleep(50);
    const file = JSON.parse(readFileSync(sessionFile, 'utf8'));
    assert.equal(file.jwt_token, undefined);
    assert.equal(file.current_user.id, 'desk-1');
    assert.deepEqual(filesContaining(root, TOKEN), []);
  });

  it('restores the session after a restart from the credential store', async () => {
    await restart();
    assert.equal(await shownUser(app), EMAIL);
    assert.deepEqual(filesContaining(root, TOKEN), []);
  });

  it('logging out removes the token from the credential store and the user from the file', async () => {
    await app.execute(
      `[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Log Out').click()`,
    );
    await waitFor(
      app,
      `[...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Log in')`,
      'the login page',
    );
    const stored = await app.call('shell.plugin("credentials", "get", { name: arguments[0] })', [
      CREDENTIAL,
    ]);
    assert.deepEqual(stored, { ok: true, value: null });
    assert.equal(JSON.parse(readFileSync(sessionFile, 'utf8')).current_user, undefined);

    await restart();
    await waitFor(
      app,
      `[...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Log in')`,
      'the login page after restart',
    );
  });
});
