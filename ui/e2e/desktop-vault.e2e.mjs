// Team secrets between the real desktop app and a browser, against the real companion service: the
// desktop member keeps the device key pair in the OS keyring (a real gnome-keyring) and seals and
// opens with the native commands; the browser member uses Web Crypto. Each shares a value from
// the vault form and the other pulls it into their vault and reads it; the desktop vault opens
// both again after a reload. No request body, store file, page storage or service log holds a
// value in the clear. Needs a display and a Secret Service: the suite runs it under Xvfb in a
// private D-Bus session.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { binary, filesContaining, makeUser } from '../../host/e2e/user-env.mjs';
import { launchBrowser, logIn as logInOnTheWeb, uniqueEmail } from './support/browser.mjs';
import {
  SESSION_CREDENTIAL,
  click,
  endDesktop,
  fill,
  launchApp,
  logIn,
  quickService,
  reloadPage,
  shownUser,
} from './support/desktop.mjs';
import { relay } from './support/relay.mjs';

const PASSWORD = 'correct horse battery';
// Longer than one RSA block holds: it travels in the hybrid envelope.
const DESK_VALUE = `postgres://desk:${'d3skt0p-'.repeat(40)}@db.internal:5432/app`;
const DESK_MARKER = 'd3skt0p-d3skt0p-';
const WEB_VALUE = 'tok_br0wser_5f1c9a77e2';
const WEB_MARKER = 'br0wser_5f1c9a';

// The device key entry of the OS keyring, reached over the Secret Service of the app's session.
const DEVICE_KEY = { service: 'nodara_local_store', account: 'nodara_rsa_private_key' };
function secretService(env, objectPath, method, ...args) {
  return execFileSync(
    'gdbus',
    [
      'call',
      '--session',
      '--dest',
      'org.freedesktop.secrets',
      '--object-path',
      objectPath,
      '--method',
      method,
      ...args,
    ],
    { encoding: 'utf8', env },
  );
}
const deviceKeyItems = (env) =>
  [
    ...secretService(
      env,
      '/org/freedesktop/secrets',
      'org.freedesktop.Secret.Service.SearchItems',
      `{'service': '${DEVICE_KEY.service}', 'account': '${DEVICE_KEY.account}'}`,
    ).matchAll(/'(\/org\/freedesktop\/secrets\/[^']+)'/g),
  ].map((m) => m[1]);

describe('team secrets between the desktop app and a browser', () => {
  const service = quickService();
  const desk = { email: uniqueEmail('vault-desk') };
  const web = { email: uniqueEmail('vault-web') };
  const ids = { ws: `ws_dvault_${Date.now()}`, project: `proj_dvault_${Date.now()}` };
  let proxy;
  let user;
  let driver;
  let app;
  let browser;
  let page;
  const webBodies = [];
  const pageErrors = [];

  async function api(account, method, path, body) {
    const res = await fetch(`${service.url}${path}`, {
      method,
      headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${account.token}` },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await res.text();
    assert.ok(res.ok, `${method} ${path}: ${res.status} ${text}`);
    return text ? JSON.parse(text) : null;
  }

  // Clicks the element `selector` in the desktop page once it is there.
  const press = (selector, what) =>
    app.waitFor(
      `(() => { const e = document.querySelector(${JSON.stringify(selector)}); if (!e || e.disabled) return false; e.click(); return true; })()`,
      what,
    );

  // Picks `value` in the select named `name` of the desktop page once that option is offered.
  const choose = (name, value) =>
    app.waitFor(
      `(() => { const s = document.querySelector('select[name=${name}]');
         if (!s || s.disabled || ![...s.options].some((o) => o.value === ${JSON.stringify(value)})) return false;
         s.value = ${JSON.stringify(value)}; s.dispatchEvent(new Event('change', { bubbles: true })); return true; })()`,
      `the option ${value} of ${name}`,
    );

  // The shown value of the desktop vault card named `name`, revealed first.
  async function deskReveal(name) {
    const card = `[...document.querySelectorAll('[data-testid=vault-card]')].find((c) => c.querySelector('.name')?.textContent.trim() === ${JSON.stringify(name)})`;
    await app.waitFor(
      `(() => { const b = ${card}?.querySelector('button[title="Reveal Secret"]'); b?.click(); return !!b; })()`,
      `the card ${name}`,
    );
    return app.waitFor(
      `(() => { const c = ${card}; return c?.querySelector('button[title="Hide Secret"]') ? c.querySelector('[data-testid=secret-value]').textContent : ''; })()`,
      `the revealed value of ${name}`,
    );
  }

  async function deskOpenVault() {
    await press('[data-testid=nav-vault]', 'the vault entry');
    await app.waitFor(
      `!!document.querySelector('[data-testid=new-secret]') && !document.body.textContent.includes('Decrypting Vault secrets...')`,
      'the opened vault',
    );
  }

  before(async () => {
    await service.start();
    desk.token = await service.verifiedAccount(desk.email, PASSWORD);
    web.token = await service.verifiedAccount(web.email, PASSWORD);
    for (const who of [desk, web]) {
      who.id = JSON.parse(Buffer.from(who.token.split('.')[1], 'base64url')).sub;
    }
    await api(desk, 'POST', '/api/workspace', {
      id: ids.ws,
      name: 'Desk Vault Team',
      icon: 'layers',
      color: 'purple',
      createdAt: new Date().toISOString(),
    });
    await api(desk, 'POST', '/api/project', {
      id: ids.project,
      workspaceId: ids.ws,
      name: 'ledger-api',
      stack: 'node',
    });
    const { code } = await api(desk, 'POST', `/api/workspace/${ids.ws}/invite`, {});
    await api(web, 'POST', '/api/workspace/join', { code });

    proxy = await relay(service.url);
    user = makeUser({ NODARA_API_URL: proxy.url });
    if (!existsSync(binary)) throw new Error(`desktop host not built: ${binary}`);
    ({ driver, app } = await launchApp(user.env));
    await logIn(app, desk.email, PASSWORD);

    browser = await launchBrowser();
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: service.url });
    page = await context.newPage();
    page.on('pageerror', (e) => pageErrors.push(e.message));
    page.on('request', (r) => webBodies.push(r.postData() ?? ''));
    await page.goto(service.url);
    await logInOnTheWeb(page, web.email, PASSWORD);
    await page.getByTestId('session-user').filter({ hasText: web.email }).waitFor();
  });

  after(async () => {
    // The device key goes with the throwaway user's own keyring.
    await endDesktop({ app, driver, user, credentials: [SESSION_CREDENTIAL] });
    await browser?.close();
    proxy?.server.close();
    await service.dispose();
    assert.deepEqual(pageErrors, [], 'the browser page threw');
  });

  it('publishes the device key (kept in the keyring) and the browser key at sign-in', async () => {
    let keys = [];
    for (let i = 0; i < 200 && keys.filter((k) => k.publicKey).length < 2; i++) {
      keys = await api(desk, 'GET', `/api/project/${ids.project}/secrets/members-public-keys`);
      if (keys.filter((k) => k.publicKey).length < 2) await new Promise((r) => setTimeout(r, 100));
    }
    const keyOf = (who) => keys.find((k) => k.userId === who.id)?.publicKey;
    assert.ok(keyOf(desk) && keyOf(web), 'a member published no public key within 20 s');
    // The desktop's key text is the device's (base64 of a PKCS#1 PEM), the browser's a bare DER.
    assert.match(
      Buffer.from(keyOf(desk), 'base64').toString(),
      /^-----BEGIN RSA PUBLIC KEY-----\n/,
    );
    assert.doesNotMatch(Buffer.from(keyOf(web), 'base64').toString('latin1'), /BEGIN/);
    assert.equal(deviceKeyItems(user.env).length, 1, 'the device key is not in the keyring');
    assert.deepEqual(filesContaining(user.root, 'PRIVATE KEY'), []);
  });

  it('the desktop member shares a long value with the team from the vault form', async () => {
    await deskOpenVault();
    await press('[data-testid=new-secret]', 'the New Secret button');
    await press('[data-testid=scope-project]', 'the project scope');
    await choose('workspace', ids.ws);
    await choose('project', ids.project);
    await fill(app, 'name', 'DATABASE_URL');
    await fill(app, 'value', DESK_VALUE);
    assert.equal(
      await app.waitFor(`document.querySelector('input[name=sync]')?.checked`, 'the sharing box'),
      true,
    );
    await click(app, 'Save & Encrypt');
    await app.waitFor(
      `!document.querySelector('[data-testid=secret-form]') && !!document.querySelector('[data-testid=vault-card] [title="Cloud Synced with Team"]')`,
      'the shared record',
    );
  });

  it('the browser member pulls it into his vault and reads it', async () => {
    await page.getByTestId('nav-vault').click();
    await page.getByTestId('sync-project').click();
    await page.getByText('Project Sync Completed').waitFor();
    const card = page.locator('[data-testid=vault-card]').filter({ hasText: 'DATABASE_URL' });
    await card.getByRole('button', { name: 'Reveal Secret' }).click();
    assert.equal(await card.getByTestId('secret-value').textContent(), DESK_VALUE);
  });

  it('the browser member shares a value that the desktop opens with the device key', async () => {
    await page.getByTestId('new-secret').click();
    await page.getByTestId('scope-project').click();
    await page.locator('select[name=workspace]').selectOption(ids.ws);
    await page.locator('select[name=project]').selectOption(ids.project);
    await page.locator('input[name=name]').fill('API_TOKEN');
    await page.locator('input[name=value]').fill(WEB_VALUE);
    await page.getByRole('button', { name: 'Save & Encrypt' }).click();
    await page.locator('[data-testid=secret-form]').waitFor({ state: 'detached' });
    await page
      .locator('[data-testid=vault-card]')
      .filter({ hasText: 'API_TOKEN' })
      .locator('[title="Cloud Synced with Team"]')
      .waitFor();

    await press('[data-testid=sync-project]', 'the Sync Project button');
    await app.waitFor(
      `document.body.textContent.includes('Project Sync Completed')`,
      'the import toast',
    );
    assert.equal(await deskReveal('API_TOKEN'), WEB_VALUE);
  });

  it('the desktop vault opens both records again from its store file after a reload', async () => {
    const storeFile = join(
      user.env.XDG_DATA_HOME,
      'dev.nodara.app',
      `nodara_dev_vault_${desk.id}.bin`,
    );
    const stored = readFileSync(storeFile, 'utf8');
    assert.match(stored, /"encryptedValue":"hybrid1:/);
    await reloadPage(app);
    assert.equal(await shownUser(app), desk.email);
    await deskOpenVault();
    assert.equal(await deskReveal('DATABASE_URL'), DESK_VALUE);
    assert.equal(await deskReveal('API_TOKEN'), WEB_VALUE);
  });

  it('no value is in a request body, a file, page storage or the service log in the clear', async () => {
    const deskBodies = proxy.seen.map((r) => r.body ?? '');
    assert.ok(
      deskBodies.some((b) => b.includes('memberPayloads')),
      'no share request from the desktop was seen',
    );
    assert.ok(
      webBodies.some((b) => b.includes('memberPayloads')),
      'no share request from the browser was seen',
    );
    for (const marker of [DESK_MARKER, WEB_MARKER]) {
      assert.deepEqual(
        [...deskBodies, ...webBodies].filter((b) => b.includes(marker)),
        [],
        `a request carried ${marker} in the clear`,
      );
      assert.deepEqual(filesContaining(user.root, marker), [], `a desktop file holds ${marker}`);
      const deskStorage = await app.execute('return JSON.stringify({ ...localStorage })');
      assert.ok(!deskStorage.includes(marker), `the desktop page storage holds ${marker}`);
      const webStorage = await page.evaluate(() => JSON.stringify({ ...localStorage }));
      assert.ok(!webStorage.includes(marker), `the browser storage holds ${marker}`);
      assert.doesNotMatch(service.log(), new RegExp(marker));
    }
    assert.doesNotMatch(service.log(), /hybrid1:/, 'an envelope reached the service log');
  });
});
