// The API Explorer inside the real desktop host: a "nodara://api-client/import" link from a second
// launch fills the builder, requests go out through the host's native request operation (timing
// phases shown, a body of megabytes whole, cancel mid-request, a POST whose connection drops after
// sending is not sent a second time), and a secret environment variable rests in the OS keyring,
// in no file.
// Needs a display and a Secret Service: the suite runs it under Xvfb in a private D-Bus session.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { binary, filesContaining, makeUser } from '../../host/e2e/user-env.mjs';
import { SESSION_CREDENTIAL, click, endDesktop, launchApp, shownUser } from './support/desktop.mjs';
import { EchoServer } from './support/echo-server.mjs';

const USER_ID = 'desk-api';
const EMAIL = 'desk-api@example.com';
const b64url = (value) => Buffer.from(JSON.stringify(value)).toString('base64url');
const TOKEN = `${b64url({ alg: 'HS256', typ: 'JWT' })}.${b64url({ sub: USER_ID, email: EMAIL, provider: 'local' })}.c2lnbmF0dXJl`;
const SECRET_VALUE = 'env-secret-5dQ9-keyring-only';
const SECRETS_ENTRY = `nodara_api_env_secrets_${USER_ID}`;

const user = makeUser();
const { root, env } = user;
const dataFolder = join(env.XDG_DATA_HOME, 'dev.nodara.app');

function launchAgain(args) {
  return new Promise((resolve, reject) => {
    const child = spawn(binary, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let output = '';
    child.stdout.on('data', (d) => (output += d));
    child.stderr.on('data', (d) => (output += d));
    child.on('error', reject);
    child.on('exit', (code) => resolve({ code, output }));
  });
}

describe('API Explorer in the desktop host', () => {
  let driver;
  let app;
  let echo;

  // Sets a field the way typing does, found by its accessible label.
  const type = (label, value) =>
    app.execute(
      `const el = document.querySelector('[aria-label="' + arguments[0] + '"]');
       el.value = arguments[1];
       el.dispatchEvent(new Event(el.tagName === 'SELECT' ? 'change' : 'input', { bubbles: true }));`,
      [label, value],
    );
  const toastShown = (text) =>
    app.waitFor(
      `[...document.querySelectorAll('[role=status]')].some((t) => t.textContent.includes(${JSON.stringify(text)}))`,
      `the toast "${text}"`,
    );
  const idle = () =>
    app.waitFor(
      `(() => { const b = ${JSON.stringify('Send')}; return [...document.querySelectorAll('button')].some((x) => x.textContent.trim() === b); })()`,
      'the request to end',
    );
  const status = () =>
    app.waitFor(
      `document.querySelector('[data-testid=response-status]')?.textContent.trim()`,
      'a response',
    );

  before(async () => {
    if (!existsSync(binary)) throw new Error(`desktop host not built: ${binary}`);
    echo = await new EchoServer().start();
    mkdirSync(dataFolder, { recursive: true });
    writeFileSync(
      join(dataFolder, 'nodara_auth.bin'),
      JSON.stringify({
        jwt_token: TOKEN,
        current_user: {
          id: USER_ID,
          email: EMAIL,
          name: 'Desk',
          avatarUrl: null,
          provider: 'local',
          globalRole: 'user',
        },
      }),
    );
    // A workspace to create environments in (the service is not reached in this test).
    writeFileSync(
      join(dataFolder, `nodara_workspaces_${USER_ID}.bin`),
      JSON.stringify({
        workspaces: [
          {
            id: 'ws_desk',
            name: 'Desk Workspace',
            icon: 'layers',
            color: 'purple',
            createdAt: '2026-01-01T00:00:00.000Z',
            order: 0,
            lastSyncedOrder: 0,
          },
        ],
        activeId: 'ws_desk',
      }),
    );
    ({ driver, app } = await launchApp(env, { credentials: [SECRETS_ENTRY, SESSION_CREDENTIAL] }));
    assert.equal(await shownUser(app), EMAIL);
  });

  after(async () => {
    await endDesktop({ app, driver, user, credentials: [SECRETS_ENTRY, SESSION_CREDENTIAL] });
    await echo?.stop();
  });

  it('an import link from a second launch fills the builder, and Send goes out natively', async () => {
    const command = `curl -X POST 'http://127.0.0.1:${echo.port}/native' -H 'X-Mode: native' -d '{"a": 1}'`;
    const { code, output } = await launchAgain([
      `nodara://api-client/import?curl=${encodeURIComponent(command)}`,
    ]);
    assert.equal(code, 0, output);
    await toastShown('Request populated from Nodara Companion.');
    const url = await app.waitFor(
      `document.querySelector('[aria-label="Request URL"]')?.value`,
      'the builder with the imported URL',
    );
    assert.equal(url, `http://127.0.0.1:${echo.port}/native`);
    assert.equal(
      await app.execute(`return document.querySelector('[aria-label=Method]').value`),
      'POST',
    );
    await click(app, 'Send');
    assert.equal(await status(), '200 OK');
    const seen = echo.last('/native');
    assert.equal(seen.headers['x-mode'], 'native');
    assert.equal(seen.headers['content-type'], 'application/json');
    assert.equal(seen.body, '{"a": 1}');
    // Only the native transport reports where the time went.
    const phases = await app.waitFor(
      `document.querySelector('.ac-phases')?.textContent`,
      'the timing phases',
    );
    assert.match(phases, /DNS .*Connect .*First byte/s);
  });

  it('brings a body of megabytes through the native transport whole', async () => {
    // A large native body is not in the bridge answer: the page fetches it once from the address
    // the host names. It must still arrive whole and in order: its size shown, and it parses as
    // JSON (the keys are coloured).
    await type('Method', 'GET');
    await type('Request URL', `http://127.0.0.1:${echo.port}/big?mb=2`);
    await click(app, 'Send');
    assert.equal(await status(), '200 OK');
    assert.equal(
      await app.waitFor(
        `document.querySelector('[data-testid=response-size]')?.textContent.trim()`,
        'the size',
      ),
      `${(echo.bigBytes / (1024 * 1024)).toFixed(1)} MB`,
    );
    await app.waitFor(
      `document.querySelector('[data-testid=response-body] .tk-key')?.textContent === '"id"'`,
      'the body as coloured JSON',
    );
  });

  it('cancels a native request mid-flight and never sends a dropped POST twice', async () => {
    await type('Method', 'GET');
    await type('Request URL', `http://127.0.0.1:${echo.port}/slow`);
    await click(app, 'Send');
    for (let i = 0; i < 100 && echo.hitsOf('/slow') === 0; i++) {
      await new Promise((r) => setTimeout(r, 50));
    }
    assert.equal(echo.hitsOf('/slow'), 1, 'the slow request reached the server');
    await click(app, 'Cancel');
    await toastShown('Request cancelled');
    await idle();

    await type('Method', 'POST');
    await type('Request URL', `http://127.0.0.1:${echo.port}/reset`);
    await click(app, 'Send');
    await toastShown('request failed after sending');
    await idle();
    assert.equal(echo.hitsOf('/reset'), 1, 'the POST reached the server exactly once');
  });

  it('keeps a secret environment value in the keyring and sends it filled in', async () => {
    await click(app, 'New Env');
    await app.waitFor(`!!document.querySelector('app-prompt-modal .field')`, 'the prompt');
    await app.execute(
      `const f = document.querySelector('app-prompt-modal .field');
       f.value = 'Local'; f.dispatchEvent(new Event('input', { bubbles: true }));`,
    );
    await click(app, 'Save');
    await toastShown("Environment 'Local' was added successfully.");
    await app.waitFor(
      `(() => { const b = [...document.querySelectorAll('button')].find((x) => x.textContent.includes('Edit Variables')); b?.click(); return !!b; })()`,
      'Edit Variables',
    );
    await click(app, 'Add First Variable');
    await type('Variable Key', 'apiKey');
    await app.execute(
      `const box = document.querySelector('[aria-label=Secret]');
       box.checked = true; box.dispatchEvent(new Event('change', { bubbles: true }));`,
    );
    await type('Value', SECRET_VALUE);
    await app.execute(`document.querySelector('.ac-close').click()`);

    const keyring = async () => {
      const answer = await app.call('shell.plugin("credentials", "get", { name: arguments[0] })', [
        SECRETS_ENTRY,
      ]);
      return answer.ok ? answer.value : null;
    };
    for (let i = 0; i < 200 && !(await keyring())?.includes(SECRET_VALUE); i++) {
      await new Promise((r) => setTimeout(r, 50));
    }
    assert.ok((await keyring())?.includes(SECRET_VALUE), 'the value is in the keyring');

    await type('Method', 'GET');
    await type('Request URL', `127.0.0.1:${echo.port}/with-secret`);
    await app.execute(
      `[...document.querySelectorAll('[role=tab]')].find((t) => t.textContent.trim() === 'Headers').click()`,
    );
    await app.waitFor(`!!document.querySelector('#ac-headers')`, 'the headers tab');
    await app.execute(
      `const h = document.querySelector('#ac-headers');
       h.value = 'X-Key: {{apiKey}}'; h.dispatchEvent(new Event('input', { bubbles: true }));`,
    );
    await click(app, 'Send');
    await status();
    for (let i = 0; i < 100 && !echo.last('/with-secret'); i++) {
      await new Promise((r) => setTimeout(r, 50));
    }
    assert.equal(echo.last('/with-secret')?.headers['x-key'], SECRET_VALUE);
    assert.deepEqual(filesContaining(root, SECRET_VALUE), [], 'no file holds the value');
  });
});
