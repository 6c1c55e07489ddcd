// "nodara:" links handed to the running desktop app by a second launch: each reaches the window
// once, and a sign-in link that nobody asked for signs nobody in.
// Needs a display and a Secret Service: the suite runs it under Xvfb in a private D-Bus session.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { after, before, describe, it } from 'node:test';
import { binary, makeUser } from '../../host/e2e/user-env.mjs';
import { SESSION_CREDENTIAL, endDesktop, launchApp } from './support/desktop.mjs';

const b64url = (value) => Buffer.from(JSON.stringify(value)).toString('base64url');
const INTRUDER = `${b64url({ alg: 'HS256', typ: 'JWT' })}.${b64url({ sub: 'intruder-1', email: 'intruder@example.com', provider: 'local' })}.c2lnbmF0dXJl`;

const user = makeUser();

// Starts nodara again as a user would; it hands its arguments over and exits.
function launchAgain(args) {
  return new Promise((resolve, reject) => {
    const child = spawn(binary, args, { env: user.env, stdio: ['ignore', 'pipe', 'pipe'] });
    let output = '';
    child.stdout.on('data', (d) => (output += d));
    child.stderr.on('data', (d) => (output += d));
    child.on('error', reject);
    child.on('exit', (code) => resolve({ code, output }));
  });
}

describe('deep links through a second launch', () => {
  let driver;
  let app;

  before(async () => {
    if (!existsSync(binary)) throw new Error(`desktop host not built: ${binary}`);
    ({ driver, app } = await launchApp(user.env));
    await app.waitFor(`!!document.querySelector('app-login')`, 'the login page');
    // The link service logs each link it handles (without a sign-in token's value).
    await app.execute(`window.__links = { handled: [], suppressed: [] };
      const info = console.info.bind(console);
      console.info = (...args) => {
        if (args[0] === '[DeepLinkService] Handling') window.__links.handled.push(args[1]);
        if (String(args[0]).startsWith('[DeepLinkService] Suppressed duplicate')) window.__links.suppressed.push(args[1]);
        info(...args);
      };`);
  });

  after(async () => {
    await endDesktop({ app, driver, user });
  });

  // A later link as a barrier: events arrive in order, so once it is handled every earlier one is.
  async function handledUpTo(link) {
    const { code, output } = await launchAgain([link]);
    assert.equal(code, 0, output);
    await app.waitFor(`window.__links.handled.includes(${JSON.stringify(link)})`, link);
    return app.execute('return window.__links');
  }

  it('reaches the running window once, though the host delivers it twice', async () => {
    const link = 'nodara://open?project=demo';
    const { code, output } = await launchAgain([link]);
    assert.equal(code, 0, output);
    const links = await handledUpTo('nodara://docker');
    assert.deepEqual(
      links.handled.filter((l) => l === link),
      [link],
    );
    assert.ok(links.suppressed.includes(link), 'the second copy was seen and dropped');
    assert.equal((await app.windowHandles()).length, 1);
  });

  it('does not sign in from a callback link when no sign-in is pending', async () => {
    const { code, output } = await launchAgain([`nodara://auth/callback?token=${INTRUDER}`]);
    assert.equal(code, 0, output);
    const links = await handledUpTo('nodara://docker/action');
    assert.ok(links.handled.includes('nodara://auth/callback'));
    assert.ok(!JSON.stringify(links).includes(INTRUDER), 'the token is never logged');
    assert.equal(await app.execute(`return !!document.querySelector('app-login')`), true);
    assert.equal(await app.execute(`return !!document.querySelector('app-main-layout')`), false);
    const stored = await app.call('shell.plugin("credentials", "get", { name: arguments[0] })', [
      SESSION_CREDENTIAL,
    ]);
    assert.ok(!JSON.stringify(stored).includes(INTRUDER), JSON.stringify(stored));
  });
});
