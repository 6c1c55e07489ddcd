// A real sign-up inside the real desktop host: the app started against a local companion service
// (NODARA_API_URL) on SQLite with a mail outbox. A recording relay in front of the service shows
// which requests left from the native side (the HTTP plug-in sends no Origin) and which from the
// page. Needs a display and a Secret Service: the suite runs it under Xvfb in a private D-Bus session.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { Driver } from '../../host/e2e/webdriver.mjs';
import { filesContaining, makeUser } from '../../host/e2e/user-env.mjs';
import { relay } from './support/relay.mjs';
import {
  SESSION_CREDENTIAL,
  button,
  click,
  endDesktop,
  fill,
  openApp,
  quickService,
  shownUser,
} from './support/desktop.mjs';

const EMAIL = 'desk-login@example.com';
const PASSWORD = 'correct horse battery';

describe('signing up inside the desktop host against a local service', () => {
  const service = quickService();
  let proxy;
  let user;
  let driver;
  let app;

  before(async () => {
    await service.start();
    proxy = await relay(service.url);
    user = makeUser({ NODARA_API_URL: proxy.url });
    driver = await Driver.start(user.env);
  });

  after(async () => {
    await endDesktop({ app, driver, user, credentials: [SESSION_CREDENTIAL] });
    proxy?.server.close();
    await service.dispose();
  });

  async function launch() {
    app = await openApp(driver);
  }

  it('checks the local service through the HTTP plug-in and registers with a mailed code', async () => {
    await launch();
    assert.deepEqual(await app.execute('return window.__NODARA_SHELL__.config'), {
      apiUrl: proxy.url,
    });
    await app.waitFor(`!!${button('Log in')}`, 'the login page');
    await click(app, 'Sign up');
    await fill(app, 'email', EMAIL);
    await fill(app, 'password', PASSWORD);
    await fill(app, 'confirmPassword', PASSWORD);
    await click(app, 'Create Account');
    await app.waitFor(
      `document.querySelector('[data-testid=code-sent]')?.textContent.includes(${JSON.stringify(EMAIL)})`,
      'the code mode',
    );
    await fill(app, 'code', await service.latestCode(EMAIL));
    await click(app, 'Verify & Log in');
    assert.equal(await shownUser(app), EMAIL);

    const health = proxy.seen.filter((r) => r.path.startsWith('/api/health'));
    assert.ok(health.length > 0, 'the app checked the service');
    // The page's own fetch from nodara-app:// always names its origin; the plug-in's requests do not.
    assert.deepEqual(
      health.map((r) => [r.origin, r.status]),
      health.map(() => [null, 200]),
    );
    const verify = proxy.seen.find(
      (r) => r.method === 'POST' && r.path === '/api/auth/verify-email',
    );
    assert.equal(verify.status, 200);
    assert.match(verify.origin, /^nodara-app:/);
  });

  it('keeps the token in the keyring and in no file under the data folders', async () => {
    const stored = await app.call('shell.plugin("credentials", "get", { name: arguments[0] })', [
      SESSION_CREDENTIAL,
    ]);
    assert.equal(stored.ok, true);
    const token = stored.value;
    assert.match(token, /^[\w-]+\.[\w-]+\.[\w-]+$/);
    const claims = JSON.parse(Buffer.from(token.split('.')[1], 'base64url').toString());
    assert.equal(claims.email, EMAIL);
    assert.deepEqual(filesContaining(user.root, token), []);
  });

  it('restores the session after a restart and the service accepts it', async () => {
    await app.close();
    await user.appEnded();
    const before = proxy.seen.length;
    await launch();
    assert.equal(await shownUser(app), EMAIL);
    const profileRequest = () =>
      proxy.seen.slice(before).find((r) => r.method === 'GET' && r.path === '/api/user/profile');
    for (let i = 0; i < 200 && !profileRequest()?.status; i++) await sleep(50);
    const profile = profileRequest();
    assert.equal(profile?.status, 200, 'no answered profile request within 10 s of the restart');
  });
});
