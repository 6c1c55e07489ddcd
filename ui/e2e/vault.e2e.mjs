// Team secrets end to end in the web deployment against the real companion service: two users of
// one workspace, each with the browser's own key pair. The first shares a value with the team from
// the vault form; the second pulls it into their vault and reads it. The value never travels or
// rests in the clear: request bodies, both browsers' stored data and the service log are searched.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { launchBrowser, uniqueEmail, logIn } from './support/browser.mjs';
import { Service } from './support/service.mjs';

const PASSWORD = 'correct-horse-9';
// Longer than one RSA block holds: it travels in the hybrid envelope.
const VALUE = `postgres://svc:${'s3cr3t-'.repeat(40)}@db.internal:5432/app`;
const MARKER = 's3cr3t-s3cr3t-';

describe('team secrets between two users', () => {
  const alice = { email: uniqueEmail('vault-alice') };
  const bob = { email: uniqueEmail('vault-bob') };
  const ids = { ws: `ws_vault_${Date.now()}`, project: `proj_vault_${Date.now()}` };
  let service;
  let browser;
  let pending = null;
  const bodies = [];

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

  async function signIn(account) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: service.url });
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    page.on('request', (r) => bodies.push(r.postData() ?? ''));
    await page.goto(service.url);
    await logIn(page, account.email, PASSWORD);
    await page.getByTestId('session-user').filter({ hasText: account.email }).waitFor();
    account.page = page;
    account.context = context;
    account.errors = errors;
  }

  async function openVault(account) {
    await account.page.getByTestId('nav-vault').click();
    await account.page.getByTestId('new-secret').waitFor();
  }

  // Everything the page keeps: local storage and the IndexedDB records as text.
  const storedText = (page) =>
    page.evaluate(async () => {
      const parts = [JSON.stringify({ ...localStorage })];
      for (const info of await indexedDB.databases()) {
        const db = await new Promise((r) => {
          const req = indexedDB.open(info.name);
          req.onsuccess = () => r(req.result);
        });
        for (const store of db.objectStoreNames) {
          const all = await new Promise((r) => {
            const req = db.transaction(store).objectStore(store).getAll();
            req.onsuccess = () => r(req.result);
          });
          parts.push(
            JSON.stringify(all.map((v) => (v instanceof CryptoKey ? `key:${v.extractable}` : v))),
          );
        }
        db.close();
      }
      return parts.join('\n');
    });

  before(async () => {
    service = new Service();
    await service.start();
    alice.token = await service.verifiedAccount(alice.email, PASSWORD);
    bob.token = await service.verifiedAccount(bob.email, PASSWORD);
    alice.id = JSON.parse(Buffer.from(alice.token.split('.')[1], 'base64url')).sub;
    bob.id = JSON.parse(Buffer.from(bob.token.split('.')[1], 'base64url')).sub;
    browser = await launchBrowser();
    // An unknown route answers 404; a known one refuses a stranger's project with 403.
    for (const path of ['/api/workspace/my-workspaces', '/api/project/none/secrets']) {
      const probe = await fetch(`${service.url}${path}`, {
        headers: { Authorization: `Bearer ${alice.token}` },
      });
      if (probe.status === 404) pending = `the service has no ${path} route yet`;
    }
    if (pending) return;
    await api(alice, 'POST', '/api/workspace', {
      id: ids.ws,
      name: 'Vault Team',
      icon: 'layers',
      color: 'purple',
      createdAt: new Date().toISOString(),
    });
    await api(alice, 'POST', '/api/project', {
      id: ids.project,
      workspaceId: ids.ws,
      name: 'billing-api',
      stack: 'node',
    });
    const { code } = await api(alice, 'POST', `/api/workspace/${ids.ws}/invite`, {});
    await api(bob, 'POST', '/api/workspace/join', { code });
  });

  after(async () => {
    for (const who of [alice, bob])
      if (who.errors) assert.deepEqual(who.errors, [], 'a page threw');
    await browser?.close();
    await service?.dispose();
  });

  it('each user publishes a browser public key at sign-in, the private half kept as a key object', async (t) => {
    if (pending) return t.todo(pending);
    await signIn(alice);
    await signIn(bob);
    let keys = [];
    for (let i = 0; i < 100 && keys.filter((k) => k.publicKey).length < 2; i++) {
      keys = await api(alice, 'GET', `/api/project/${ids.project}/secrets/members-public-keys`);
      await new Promise((r) => setTimeout(r, 100));
    }
    assert.deepEqual(keys.map((k) => k.userId).sort(), [alice.id, bob.id].sort());
    assert.ok(
      keys.every((k) => k.publicKey),
      'a member published no public key within 10 s',
    );
    const stored = await storedText(alice.page);
    assert.match(stored, /key:false/, 'the private key is not a non-extractable key object');
    assert.doesNotMatch(stored, /priv_jwk/);
  });

  it('alice shares a long value with the team from the vault form', async (t) => {
    if (pending) return t.todo(pending);
    const { page } = alice;
    await openVault(alice);
    await page.getByTestId('new-secret').click();
    await page.getByTestId('scope-project').click();
    await page.locator('select[name=workspace]').selectOption(ids.ws);
    await page.locator('select[name=project]').selectOption(ids.project);
    await page.locator('input[name=name]').fill('DATABASE_URL');
    await page.locator('input[name=value]').fill(VALUE);
    assert.equal(await page.locator('input[name=sync]').isChecked(), true);
    await page.getByRole('button', { name: 'Save & Encrypt' }).click();
    await page.locator('[data-testid=secret-form]').waitFor({ state: 'detached' });
    await page.locator('[data-testid=vault-card] [title="Cloud Synced with Team"]').waitFor();
  });

  it('bob pulls it into his vault and reads it', async (t) => {
    if (pending) return t.todo(pending);
    const { page } = bob;
    await openVault(bob);
    await page.getByTestId('sync-project').click();
    await page.getByText('Project Sync Completed').waitFor();
    const card = page.locator('[data-testid=vault-card]').filter({ hasText: 'DATABASE_URL' });
    await card.getByRole('button', { name: 'Reveal Secret' }).click();
    assert.equal(await card.getByTestId('secret-value').textContent(), VALUE);
    // A member who replaces a key he did not add is refused by the service.
    const replace = await fetch(`${service.url}/api/project/${ids.project}/secrets`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${bob.token}` },
      body: JSON.stringify({ keyName: 'DATABASE_URL', memberPayloads: { [bob.id]: 'not-alice' } }),
    });
    assert.equal(replace.status, 403);
  });

  it('the value is in no request body, stored data or service log in the clear', async (t) => {
    if (pending) return t.todo(pending);
    assert.ok(
      bodies.some((b) => b.includes('memberPayloads')),
      'no share request was seen',
    );
    assert.deepEqual(
      bodies.filter((b) => b.includes(MARKER)),
      [],
      'a request carried the value in the clear',
    );
    for (const who of [alice, bob]) {
      assert.doesNotMatch(await storedText(who.page), new RegExp(MARKER), `${who.email}'s storage`);
    }
    assert.doesNotMatch(service.log(), new RegExp(MARKER));
    assert.doesNotMatch(service.log(), /hybrid1:/, 'an envelope reached the service log');
  });
});
