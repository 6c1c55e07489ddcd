// The API Explorer in the web deployment against the real companion service and a loopback echo
// server: building and sending requests of every method and body type, responses of every kind,
// cancel, saving into a collection that a second device of the same user receives by sync, and a
// {{vault.NAME}} header that reaches the server decrypted while its value stays out of every
// stored file and log.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { launchBrowser, uniqueEmail, logIn, settledValue } from './support/browser.mjs';
import { EchoServer } from './support/echo-server.mjs';
import { Service } from './support/service.mjs';

const PASSWORD = 'correct-horse-9';
const DATA_LAYER_FLAG = 'nodara-e2e-data-layer';
const TOKEN_VALUE = 'tok-e2e-7Hq2-never-stored';

describe('API Explorer in the browser', () => {
  const alice = { email: uniqueEmail('api-alice') };
  let service;
  let echo;
  let browser;
  let laptop;
  let desktop;

  async function device() {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    await context.addInitScript((flag) => localStorage.setItem(flag, '1'), DATA_LAYER_FLAG);
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], {
      origin: service.url,
    });
    const page = await context.newPage();
    const errors = [];
    const consoleLines = [];
    page.on('pageerror', (e) => errors.push(e.message));
    page.on('console', (m) => consoleLines.push(m.text()));
    await page.goto(service.url);
    await logIn(page, alice.email, PASSWORD);
    await page.getByTestId('session-user').filter({ hasText: alice.email }).waitFor();
    await page.waitForFunction(() => !!window.__nodaraDataLayer, null, { timeout: 20000 });
    return { context, page, errors, consoleLines };
  }

  async function sync({ page }) {
    const status = await page.evaluate(async () => {
      const { sync } = window.__nodaraDataLayer;
      if (sync.syncStatus() === 'syncing') await sync.fetchAndSync();
      await sync.fetchAndSync();
      return sync.syncStatus();
    });
    assert.equal(status, 'success', 'the full sync did not succeed');
  }

  async function openExplorer({ page }) {
    await page.getByTestId('nav-api-client').click();
    await page.getByLabel('Request URL').waitFor({ timeout: 20000 });
  }

  async function prompt(page, value) {
    const field = page.locator('app-prompt-modal .field');
    await field.fill(value);
    await field.press('Enter');
    await page.locator('app-prompt-modal').waitFor({ state: 'detached' });
  }

  async function toast(page, text) {
    await page.getByRole('status').filter({ hasText: text }).first().waitFor({ timeout: 10000 });
  }

  /** Sends what the builder holds and waits until the request is over. */
  async function send(page) {
    await page.getByRole('button', { name: 'Send', exact: true }).click();
    await page.getByRole('button', { name: 'Send', exact: true }).waitFor();
    await page.getByText('Waiting for response...').waitFor({ state: 'detached' });
  }

  async function setBody(page, type, content) {
    await page.getByRole('tab', { name: 'Body' }).click();
    await page.getByRole('radio', { name: type, exact: true }).check();
    if (type !== 'None') await page.getByLabel('Request body').fill(content);
  }

  const status = (page) => page.getByTestId('response-status').textContent();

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
          parts.push(JSON.stringify(all.map((v) => (v instanceof CryptoKey ? 'key' : v))));
        }
        db.close();
      }
      return parts.join('\n');
    });

  before(async () => {
    service = new Service();
    await service.start();
    echo = await new EchoServer().start();
    alice.token = await service.verifiedAccount(alice.email, PASSWORD);
    browser = await launchBrowser();
  });

  after(async () => {
    for (const d of [laptop, desktop]) if (d) assert.deepEqual(d.errors, [], 'a page threw');
    await browser?.close();
    await echo?.stop();
    await service?.dispose();
  });

  it('a vault secret named in a header reaches the server decrypted, and a saved request syncs', async () => {
    laptop = await device();
    const { page } = laptop;
    await sync(laptop);
    // A personal vault secret.
    await page.getByTestId('nav-vault').click();
    await page.getByTestId('new-secret').click();
    await page.locator('input[name=name]').fill('TOKEN');
    await page.locator('input[name=value]').fill(TOKEN_VALUE);
    await page.getByRole('button', { name: 'Save & Encrypt' }).click();
    await page.locator('[data-testid=secret-form]').waitFor({ state: 'detached' });

    await openExplorer(laptop);
    await page.getByRole('button', { name: 'New Collection' }).click();
    await prompt(page, 'Echo API');
    await page.getByRole('button', { name: 'Add Request' }).click();
    await prompt(page, 'Create Item');
    await page.locator('.ac-name').filter({ hasText: 'Create Item' }).waitFor();

    await page.getByLabel('Method').selectOption('POST');
    await page.getByLabel('Request URL').fill(`127.0.0.1:${echo.port}/items`);
    await page.getByRole('tab', { name: 'Params' }).click();
    await page.locator('#ac-params').fill('q: a b&c\nbroken line');
    await page.getByRole('tab', { name: 'Headers' }).click();
    await page.locator('#ac-headers').fill('Authorization: Bearer {{vault.token}}\nX-Trace: t1');
    await setBody(page, 'JSON', '{"name": "widget"}');
    await send(page);
    assert.equal(await status(page), '200 OK');
    const seen = echo.last('/items');
    assert.equal(seen.method, 'POST');
    assert.deepEqual(seen.query, { q: 'a b&c' });
    assert.equal(seen.headers.authorization, `Bearer ${TOKEN_VALUE}`);
    assert.equal(seen.headers['x-trace'], 't1');
    assert.equal(seen.headers['content-type'], 'application/json');
    assert.equal(seen.body, '{"name": "widget"}');

    await page.getByLabel('Request URL').press('Control+s');
    await toast(page, '"Create Item" saved successfully.');
    await page.getByRole('tab', { name: 'History' }).click();
    await page.locator('.ac-history-row').filter({ hasText: 'Create Item' }).waitFor();
    await page.getByRole('tab', { name: 'Collections' }).click();
    await sync(laptop);

    desktop = await device();
    await sync(desktop);
    await openExplorer(desktop);
    await desktop.page.getByText('Echo API').click();
    await desktop.page.locator('.ac-request-row').filter({ hasText: 'Create Item' }).click();
    const url = `127.0.0.1:${echo.port}/items`;
    assert.equal(
      await settledValue(desktop.page.getByLabel('Request URL'), (value) => value === url),
      url,
    );
    await desktop.page.getByRole('tab', { name: 'Headers' }).click();
    const headers = await settledValue(desktop.page.locator('#ac-headers'), (value) =>
      value.includes('{{vault.token}}'),
    );
    assert.match(headers, /\{\{vault\.token\}\}/);

    // The secret's value is in no stored data, no console line and no service log line.
    for (const d of [laptop, desktop]) {
      assert.ok(!(await storedText(d.page)).includes(TOKEN_VALUE), 'token in browser storage');
      assert.ok(!d.consoleLines.some((l) => l.includes(TOKEN_VALUE)), 'token in the console');
    }
    assert.ok(!service.log().includes(TOKEN_VALUE), 'token in the service log');
  });

  it('sends every method with each body type; GET never carries a body', async () => {
    const { page } = laptop;
    await page.getByRole('button', { name: 'New Collection' }).waitFor();
    await page.getByLabel('Request URL').fill(`http://127.0.0.1:${echo.port}/methods`);
    await page.getByRole('tab', { name: 'Headers' }).click();
    await page.locator('#ac-headers').fill('');
    const bodies = { None: '', JSON: '{"k": [1, 2]}', 'XML (SOAP)': '<a>1</a>', Raw: 'plain text' };
    for (const method of ['GET', 'POST', 'PUT', 'PATCH', 'DELETE']) {
      for (const [type, content] of Object.entries(bodies)) {
        await page.getByLabel('Method').selectOption(method);
        await setBody(page, type, content);
        const before = echo.hitsOf('/methods');
        await send(page);
        assert.equal(await status(page), '200 OK', `${method} ${type}`);
        assert.equal(echo.hitsOf('/methods'), before + 1, `${method} ${type} sent once`);
        const seen = echo.last('/methods');
        assert.equal(seen.method, method);
        const expected = method === 'GET' ? '' : content;
        assert.equal(seen.body, expected, `${method} ${type} body`);
        if (type === 'JSON' && method !== 'GET') {
          assert.equal(seen.headers['content-type'], 'application/json');
        }
      }
    }
  });

  it('shows a 404 and a redirect as responses, markup as text, and a 5 MB body in pieces', async () => {
    const { page } = laptop;
    await page.getByLabel('Method').selectOption('GET');
    await setBody(page, 'None', '');
    await page.getByLabel('Request URL').fill(`http://127.0.0.1:${echo.port}/status/404`);
    await send(page);
    assert.equal(await status(page), '404 Not Found');

    await page.getByLabel('Request URL').fill(`http://127.0.0.1:${echo.port}/redirect`);
    await send(page);
    assert.equal(await status(page), '200 OK');
    assert.equal(echo.hitsOf('/landed'), 1);

    await page.getByLabel('Request URL').fill(`http://127.0.0.1:${echo.port}/html`);
    await send(page);
    await page.getByTestId('response-body').getByText('<h1>Hi</h1>', { exact: false }).waitFor();
    assert.equal(await page.evaluate(() => window.__pwned ?? null), null);

    await page.getByLabel('Request URL').fill(`http://127.0.0.1:${echo.port}/big?mb=5`);
    await send(page);
    assert.equal(await status(page), '200 OK');
    assert.equal(
      await page.getByTestId('response-size').textContent(),
      `${(echo.bigBytes / (1024 * 1024)).toFixed(1)} MB`,
    );
    await page.locator('.ac-line .tk-key').first().waitFor({ timeout: 20000 });
    const rows = await page.locator('.ac-line').count();
    assert.ok(rows > 0 && rows < 400, `only the visible rows are drawn (${rows})`);
    // The undo control brings back the previous answer of this draft.
    await page.getByRole('button', { name: 'Undo Response' }).first().click();
    assert.equal(await status(page), '200 OK');
    await toast(page, 'Restored previous response from history.');
  });

  it('cancels a slow request, and a POST whose connection drops is not sent again', async () => {
    const { page } = laptop;
    await page.getByLabel('Request URL').fill(`http://127.0.0.1:${echo.port}/slow`);
    await page.getByRole('button', { name: 'Send', exact: true }).click();
    await page.getByText('Waiting for response...').waitFor();
    for (let i = 0; i < 100 && echo.hitsOf('/slow') === 0; i++) {
      await new Promise((r) => setTimeout(r, 50));
    }
    assert.equal(echo.hitsOf('/slow'), 1, 'the slow request never reached the server');
    await page.getByRole('button', { name: 'Cancel', exact: true }).click();
    await toast(page, 'Request cancelled');
    await page.getByRole('button', { name: 'Send', exact: true }).waitFor();
    assert.equal(await page.getByRole('button', { name: 'Send', exact: true }).isEnabled(), true);

    await page.getByLabel('Method').selectOption('POST');
    await setBody(page, 'Raw', 'order=1');
    await page.getByLabel('Request URL').fill(`http://127.0.0.1:${echo.port}/reset`);
    await send(page);
    await toast(page, 'Request Failed');
    assert.equal(echo.hitsOf('/reset'), 1, 'the POST reached the server exactly once');
  });

  it('imports a cURL command and copies one back with single quotes', async () => {
    const { page } = laptop;
    await page.getByRole('button', { name: 'Import', exact: true }).click();
    await page
      .locator('app-prompt-modal .field')
      .fill(
        `curl -X PUT 'http://127.0.0.1:${echo.port}/imported' \\\n  -H 'X-From: curl' \\\n  -d '{"it'\\''s": 1}'`,
      );
    await page.getByRole('button', { name: 'Import', exact: true }).last().click();
    await toast(page, 'Request populated from cURL.');
    await send(page);
    const seen = echo.last('/imported');
    assert.equal(seen.method, 'PUT');
    assert.equal(seen.headers['x-from'], 'curl');
    assert.equal(seen.body, `{"it's": 1}`);
    await page.getByRole('button', { name: 'Copy cURL' }).click();
    await toast(page, 'The cURL command has been copied.');
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    assert.equal(
      copied,
      `curl -X PUT 'http://127.0.0.1:${echo.port}/imported' -H 'X-From: curl' -d '{"it'\\''s": 1}'`,
    );
  });
});
