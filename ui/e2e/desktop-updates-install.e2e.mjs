// "Update & Restart" inside the real desktop host, end to end: the app finds its product site
// through a local discovery document on a local HTTPS site; a staff member publishes a release
// through the service's release endpoint; the banner offers the update; the native download
// fetches the package from the HTTPS site and checks its Ed25519 signature. An unsigned package is
// refused (nothing runs, the app stays); a well-signed one is handed to the updater, which
// replaces the executable and starts it again, and the app ends.
//
// The host under test is the test build (bin/nodara-test-host), which alone reads the test
// certificate (NODARA_TEST_CA_FILE) and the test publisher key (NODARA_TEST_UPDATE_PUBLISHER);
// it runs from a copy, because the updater replaces the executable it was started from.
// Needs a display and a Secret Service: the suite runs it under Xvfb in a private D-Bus session.
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, mkdirSync, readFileSync, readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { binary, makeUser } from '../../host/e2e/user-env.mjs';
import {
  SESSION_CREDENTIAL,
  button,
  click,
  endDesktop,
  launchApp,
  logIn,
  quickService,
} from './support/desktop.mjs';
import { DISCOVERY, httpsSite, publisher } from './support/https-site.mjs';
import { relay } from './support/relay.mjs';

const OWNER = 'release-owner@example.com';
const EMAIL = 'desk-update-install@example.com';
const PASSWORD = 'correct horse battery';
const PACKAGE = '/downloads/Nodara-Setup.AppImage';
// The stand-in for the new version: when the updater starts it, it leaves a marker beside itself.
const NEW_APP = '#!/bin/sh\necho restarted > "$(dirname "$0")/restarted"\n';

const BANNER = `document.querySelector('[data-testid=update-banner]')`;
const testHost = join(dirname(binary), 'nodara-test-host');

async function until(check, what, tries = 400) {
  for (let i = 0; i < tries; i++) {
    if (check()) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`timed out after ${tries / 20} s waiting for ${what}`);
}

describe('installing an update from the desktop app', () => {
  const service = quickService(['--owner-email', OWNER]);
  let proxy;
  let site;
  let user;
  let driver;
  let app;
  let appFile;
  let tmp;
  let signer;
  let ownerToken;

  before(async () => {
    assert.ok(existsSync(testHost), `the test build of the host is missing: ${testHost}`);
    await service.start();
    ownerToken = await service.verifiedAccount(OWNER, PASSWORD);
    await service.verifiedAccount(EMAIL, PASSWORD);
    proxy = await relay(service.url);
    user = makeUser();
    tmp = join(user.root, 'tmp');
    mkdirSync(tmp);
    const keys = join(user.root, 'keys');
    mkdirSync(keys);
    signer = publisher(keys);
    site = await httpsSite(keys, proxy.url);
    appFile = join(user.root, 'app', 'nodara');
    mkdirSync(dirname(appFile));
    copyFileSync(testHost, appFile);
    Object.assign(user.env, {
      NODARA_DISCOVERY_URL: `${site.url}${DISCOVERY}`,
      NODARA_TEST_CA_FILE: site.caFile,
      NODARA_TEST_UPDATE_PUBLISHER: signer.keyFile,
      TMPDIR: tmp,
    });
    ({ driver, app } = await launchApp(user.env, { file: appFile }));
    await logIn(app, EMAIL, PASSWORD);
  });

  after(async () => {
    await endDesktop({ app, driver, user, credentials: [SESSION_CREDENTIAL] });
    proxy?.server.close();
    site?.close();
    await service.dispose();
  });

  it('offers "Update & Restart" for a release published through the staff endpoint', async () => {
    assert.equal(await app.execute('return window.__NODARA_SHELL__.app.selfUpdate'), true);
    const answer = await service.post(
      '/api/admin/releases',
      { app: '1.0.4', channel: 'stable' },
      ownerToken,
    );
    assert.equal(answer.status, 200, JSON.stringify(answer.body));
    const text = await app.waitFor(
      `${BANNER}?.textContent.replace(/\\s+/g, ' ').includes('v1.0.4') && !!${button('Update & Restart')}`,
      'the banner with its install button',
    );
    assert.ok(text);
    // The version file came from the HTTPS site through the native HTTP client.
    assert.ok(site.seen.includes('GET /version.json'), site.seen.join(', '));
  });

  it('refuses a package without a valid signature: nothing runs and the app stays', async () => {
    site.put(PACKAGE, NEW_APP);
    site.put(`${PACKAGE}.sig`, Buffer.alloc(64)); // a signature by nobody
    await click(app, 'Update & Restart');
    await app.waitFor(
      `document.body.textContent.includes('Update failed')`,
      'the failed-update toast',
    );
    const toast = await app.execute(`return document.body.textContent.replace(/\\s+/g, ' ')`);
    assert.match(toast, /Update refused: the signature does not match the publisher's key/);
    assert.ok(site.seen.includes(`GET ${PACKAGE}`), 'the package was downloaded from the site');
    assert.deepEqual(
      readdirSync(tmp).filter((f) => f.startsWith('nodara') || f.startsWith('Nodara')),
      [],
    );
    assert.notEqual(readFileSync(appFile, 'utf8').slice(0, 20), NEW_APP.slice(0, 20));
    assert.equal(existsSync(join(dirname(appFile), 'restarted')), false);
  });

  it('hands a well-signed package to the updater, which replaces the app and starts it again', async () => {
    site.put(`${PACKAGE}.sig`, signer.sign(NEW_APP));
    // The app ends inside the install: remove the session token from the shared keyring first.
    await app.call('shell.plugin("credentials", "delete", { name: arguments[0] })', [
      SESSION_CREDENTIAL,
    ]);
    await click(app, 'Update & Restart');
    await user.appEnded();
    const marker = join(dirname(appFile), 'restarted');
    await until(() => existsSync(marker), 'the updated app to be started', 600);
    assert.equal(readFileSync(appFile, 'utf8'), NEW_APP);
    assert.equal(readFileSync(join(tmp, 'NodaraUpdate-Setup.AppImage'), 'utf8'), NEW_APP);
    app = null; // the app is gone
  });
});

describe('the shipped host and the test trust settings', () => {
  let site;
  let user;
  let driver;
  let app;

  after(async () => {
    await endDesktop({ app, driver, user });
    site?.close();
  });

  it('ignores the test certificate and publisher key: the download is not trusted', async () => {
    user = makeUser();
    const keys = join(user.root, 'keys');
    mkdirSync(keys);
    const signer = publisher(keys);
    site = await httpsSite(keys, 'http://127.0.0.1:9');
    site.put(PACKAGE, NEW_APP);
    site.put(`${PACKAGE}.sig`, signer.sign(NEW_APP));
    Object.assign(user.env, {
      NODARA_TEST_CA_FILE: site.caFile,
      NODARA_TEST_UPDATE_PUBLISHER: signer.keyFile,
      TMPDIR: join(user.root, 'home'),
    });
    ({ driver, app } = await launchApp(user.env));
    const answer = await app.call(
      'shell.invoke("install_update_silent", { downloadUrl: arguments[0] })',
      [`${site.url}${PACKAGE}`],
    );
    assert.equal(answer.ok, false);
    assert.match(answer.error, /^Download failed: /);
    assert.equal(site.seen.includes(`GET ${PACKAGE}`), false, 'no trusted transfer took place');
  });
});
