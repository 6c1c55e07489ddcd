// The desktop host started with a local discovery document (NODARA_DISCOVERY_URL) instead of a
// fixed service address: the relay in front of the real service answers the document with its own
// address as primary and a remote fallback. The discovery request and the health check must leave
// from the native side (the HTTP plug-in sends no Origin), and the log-in must go to the discovered
// service. Needs a display and a Secret Service: the suite runs it under Xvfb in a private D-Bus session.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { Driver } from '../../host/e2e/webdriver.mjs';
import { binary, makeUser } from '../../host/e2e/user-env.mjs';
import { relay } from './support/relay.mjs';
import { SESSION_CREDENTIAL, endDesktop, logIn, quickService } from './support/desktop.mjs';

const EMAIL = 'desk-discovery@example.com';
const PASSWORD = 'correct horse battery';
const DOCUMENT = '/.well-known/api-config.json';

describe('finding the service through a local discovery document inside the desktop host', () => {
  const service = quickService();
  let proxy;
  let user;
  let driver;
  let app;

  before(async () => {
    await service.start();
    await service.verifiedAccount(EMAIL, PASSWORD);
    proxy = await relay(service.url, {
      [DOCUMENT]: (own) => ({ version: '1', primary: own, fallbacks: ['https://api.nodara.dev'] }),
    });
    user = makeUser({ NODARA_DISCOVERY_URL: `${proxy.url}${DOCUMENT}` });
    driver = await Driver.start(user.env);
  });

  after(async () => {
    await endDesktop({ app, driver, user, credentials: [SESSION_CREDENTIAL] });
    proxy?.server.close();
    await service.dispose();
  });

  it('fetches the document and checks health natively, then logs in at the discovered service', async () => {
    app = await driver.newSession(binary, ['--automation']);
    await app.waitForShell();
    assert.deepEqual(await app.execute('return window.__NODARA_SHELL__.config'), {
      discoveryUrl: `${proxy.url}${DOCUMENT}`,
    });
    await logIn(app, EMAIL, PASSWORD);

    const native = (prefix) =>
      proxy.seen
        .filter((r) => r.path.startsWith(prefix))
        .map((r) => [r.method, r.origin, r.status]);
    assert.deepEqual(native(`${DOCUMENT}?`).slice(0, 1), [['GET', null, 200]]);
    const health = native('/api/health');
    assert.ok(health.length > 0, 'the app checked the discovered service');
    assert.deepEqual(
      health,
      health.map(() => ['GET', null, 200]),
    );
    // The page's own fetch from nodara-app:// always names its origin.
    const login = proxy.seen.find((r) => r.method === 'POST' && r.path === '/api/auth/login');
    assert.equal(login?.status, 200);
    assert.match(login.origin, /^nodara-app:/);
  });
});
