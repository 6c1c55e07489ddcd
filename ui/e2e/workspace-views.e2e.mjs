// The workspace and project views in the web deployment against the real companion service: a
// workspace whose notes hold script markup (shown as text, nothing runs), projects created,
// edited, found with Ctrl+K, moved and copied between workspaces, reordered by dragging, and a
// second user joining by invite code who then sees the shared projects.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { launchBrowser, uniqueEmail, logIn, settledValue } from './support/browser.mjs';
import { Service } from './support/service.mjs';

const PASSWORD = 'correct-horse-9';
const DATA_LAYER_FLAG = 'nodara-e2e-data-layer';
const NOTES = [
  '# Team notes',
  'Deploys on **Tuesdays**.',
  '<script>window.__notesRan = 1</script>',
  '<img src="x" onerror="window.__notesRan = 2">',
].join('\n');

describe('workspace and project views', () => {
  const alice = { email: uniqueEmail('alice-views') };
  const bob = { email: uniqueEmail('bob-views') };
  let service;
  let browser;
  let a;
  let b;

  async function signIn(account) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    await context.addInitScript((flag) => localStorage.setItem(flag, '1'), DATA_LAYER_FLAG);
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    // Native messages fall back to the page's own dialogs in a browser.
    const dialogs = [];
    page.on('dialog', (d) => {
      dialogs.push(d.message());
      void d.accept();
    });
    await page.goto(service.url);
    await logIn(page, account.email, PASSWORD);
    await page.getByTestId('session-user').filter({ hasText: account.email }).waitFor();
    await page.waitForFunction(() => !!window.__nodaraDataLayer, null, { timeout: 20000 });
    return { context, page, errors, dialogs };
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

  const cardNames = (page) => page.locator('app-project-card h3').allInnerTexts();
  const card = (page, name) =>
    page.locator('app-project-card').filter({ has: page.locator('h3', { hasText: name }) });

  async function selectWorkspace(page, name) {
    await page.getByTestId('tree-workspace').filter({ hasText: name }).locator('.select').click();
    await page.getByTestId('workspace-name').filter({ hasText: name }).waitFor();
  }

  async function cardMenu(page, name, entry) {
    await card(page, name).getByTestId('project-actions').click();
    await page.getByTestId('project-menu').getByRole('menuitem', { name: entry }).click();
  }

  async function newProject(page, name, stack) {
    await page.getByTestId('workspace-menu').click();
    await page.getByRole('menuitem', { name: 'New Project' }).click();
    const modal = page.getByTestId('project-modal');
    await modal.locator('input[name=name]').fill(name);
    if (stack) await modal.locator('select[name=stack]').selectOption(stack);
    return modal;
  }

  before(async () => {
    service = new Service();
    await service.start();
    await service.verifiedAccount(alice.email, PASSWORD);
    await service.verifiedAccount(bob.email, PASSWORD);
    browser = await launchBrowser();
    a = await signIn(alice);
  });

  after(async () => {
    for (const d of [a, b]) if (d) assert.deepEqual(d.errors, [], 'a page threw');
    await browser?.close();
    await service?.stop();
    await service?.dispose?.();
  });

  it('a new workspace shows its notes rendered, with script markup as inert text', async () => {
    const { page } = a;
    await page.getByTestId('workspace-plus').click();
    await page.getByRole('menuitem', { name: 'New Workspace' }).click();
    const modal = page.getByTestId('workspace-modal');
    await modal.locator('input[name=name]').fill('  Team Alpha ');
    await modal.locator('input[name=description]').fill('Shop and billing');
    await modal.locator('textarea[name=notes]').fill(NOTES);
    await modal.getByTestId('workspace-submit').click();
    await page.getByTestId('workspace-name').filter({ hasText: 'Team Alpha' }).waitFor();
    assert.equal(await page.getByTestId('workspace-empty').count(), 1);

    const notes = page.getByTestId('workspace-notes');
    assert.match(await notes.innerText(), /— # Team notes/);
    await notes.locator('button').first().click();
    const body = page.getByTestId('notes-body');
    assert.equal(await body.locator('h1').innerText(), 'Team notes');
    assert.equal(await body.locator('strong').innerText(), 'Tuesdays');
    const text = await body.innerText();
    assert.match(text, /<script>window.__notesRan = 1<\/script>/);
    assert.match(text, /<img src="x" onerror=/);
    assert.equal(await body.locator('script, img').count(), 0);
    assert.equal(await page.evaluate(() => window.__notesRan), undefined);
  });

  it('creates a project with the proposed folder and the stack start command, then edits it', async () => {
    const { page } = a;
    const modal = await newProject(page, 'Shop Front', 'react');
    const proposed = /\/Nodara\/Projects\/shop-front$/;
    assert.match(
      await settledValue(modal.locator('input[name=path]'), (value) => proposed.test(value)),
      proposed,
    );
    await modal.getByRole('button', { name: 'Extras' }).click();
    const start = modal.locator('input[name=customStartCommand]');
    assert.equal(await settledValue(start, (value) => value === 'npm run dev'), 'npm run dev');
    await modal.locator('select[name=stack]').selectOption('go');
    assert.equal(await settledValue(start, (value) => value === 'go run .'), 'go run .');
    await start.fill('make serve');
    await modal.locator('select[name=stack]').selectOption('react');
    assert.equal(await start.inputValue(), 'make serve');
    // A path typed by hand no longer follows the name.
    await modal.locator('input[name=path]').fill('/srv/shop');
    await modal.locator('input[name=name]').fill('Shop Front');
    assert.equal(await modal.locator('input[name=path]').inputValue(), '/srv/shop');
    await modal.getByTestId('project-submit').click();
    await card(page, 'Shop Front').waitFor();

    await cardMenu(page, 'Shop Front', 'Edit Project');
    const edit = page.getByTestId('project-modal');
    assert.equal(
      await settledValue(edit.locator('input[name=path]'), (value) => value === '/srv/shop'),
      '/srv/shop',
    );
    await edit.locator('input[name=name]').fill('Shop Front v2');
    assert.equal(await edit.locator('input[name=path]').inputValue(), '/srv/shop');
    await edit.getByTestId('project-submit').click();
    await card(page, 'Shop Front v2').waitFor();

    const second = await newProject(page, 'Billing API', 'go');
    await second.getByTestId('project-submit').click();
    await card(page, 'Billing API').waitFor();
    assert.deepEqual(await cardNames(page), ['Shop Front v2', 'Billing API']);
    assert.equal(await page.getByTestId('total-count').innerText(), '2 Total');
  });

  it('Ctrl+K searches every workspace by name, stack and URL', async () => {
    const { page } = a;
    await page.keyboard.press('Control+k');
    const input = page.getByTestId('project-search');
    await input.waitFor();
    await page.waitForFunction(
      () => document.activeElement?.getAttribute('data-testid') === 'project-search',
    );
    await input.fill('billing');
    await page.waitForFunction(() => document.querySelectorAll('app-project-card').length === 1);
    assert.deepEqual(await cardNames(page), ['Billing API']);
    await input.fill('nothing-like-this');
    await page.getByTestId('search-empty').waitFor();
    await input.fill('');
    await page.getByRole('button', { name: 'react', exact: true }).click();
    await page.waitForFunction(() => document.querySelectorAll('app-project-card').length === 1);
    assert.deepEqual(await cardNames(page), ['Shop Front v2']);
  });

  it('moves and copies projects to another workspace', async () => {
    const { page } = a;
    await selectWorkspace(page, 'Team Alpha');
    await cardMenu(page, 'Billing API', 'Move to Workspace');
    const dialog = page.getByTestId('move-copy-modal');
    assert.match(await dialog.innerText(), /Move Project/);
    await dialog.getByTestId('destination').filter({ hasText: 'My Workspace' }).click();
    await page.waitForFunction(() => document.querySelectorAll('app-project-card').length === 1);

    await cardMenu(page, 'Shop Front v2', 'Copy to Workspace');
    await page
      .getByTestId('move-copy-modal')
      .getByTestId('destination')
      .filter({ hasText: 'My Workspace' })
      .click();
    assert.deepEqual(await cardNames(page), ['Shop Front v2']);

    await selectWorkspace(page, 'My Workspace');
    await card(page, 'Shop Front v2').waitFor();
    assert.deepEqual((await cardNames(page)).sort(), ['Billing API', 'Shop Front v2']);
  });

  it('a short press opens the details, a drag reorders the cards', async () => {
    const { page } = a;
    const before = await cardNames(page);
    const first = card(page, before[0]);
    const box = await first.boundingBox();
    // Moving 4 px while pressed is still a click.
    await page.mouse.move(box.x + 40, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + 44, box.y + box.height / 2);
    await page.mouse.up();
    await page.getByTestId('project-details').waitFor();
    await page.keyboard.press('Escape');
    await page.getByTestId('project-details').waitFor({ state: 'detached' });

    const target = await card(page, before[1]).boundingBox();
    await page.mouse.move(box.x + 40, box.y + box.height / 2);
    await page.mouse.down();
    for (let i = 1; i <= 10; i++) {
      await page.mouse.move(
        box.x + 40 + ((target.x - box.x) * i) / 10,
        box.y + box.height / 2 + ((target.y - box.y) * i) / 10,
      );
    }
    await page.mouse.up();
    await page.waitForFunction(
      (first) => document.querySelector('app-project-card h3')?.textContent?.trim() !== first,
      before[0],
    );
    assert.deepEqual(await cardNames(page), [before[1], before[0]]);
    assert.equal(await page.getByTestId('project-details').count(), 0, 'a drag is not a click');
  });

  it('a second user joins by invite code and sees the shared projects; his delete is a leave', async () => {
    await sync(a);
    const { page } = a;
    const entry = page.getByTestId('tree-workspace').filter({ hasText: 'Team Alpha' });
    await entry.hover();
    await entry.getByTestId('tree-menu').click();
    await page.getByRole('menuitem', { name: 'Manage Members' }).click();
    await page.getByTestId('generate-code').click();
    const code = (await page.getByTestId('invite-code-value').innerText()).trim();
    assert.ok(code.length >= 6, `no invite code: ${code}`);
    await page.getByTestId('members-modal').getByRole('button', { name: 'Done' }).click();

    b = await signIn(bob);
    const bp = b.page;
    await bp.getByTestId('workspace-plus').click();
    await bp.getByTestId('join-workspace').click();
    await bp.getByTestId('invite-code').fill(code.toLowerCase());
    await bp.getByTestId('join-submit').click();
    await bp
      .getByTestId('workspace-name')
      .filter({ hasText: 'Team Alpha' })
      .waitFor({ timeout: 20000 });
    await card(bp, 'Shop Front v2').waitFor();
    assert.ok(
      b.dialogs.includes("Successfully joined workspace 'Team Alpha'!"),
      `dialogs: ${b.dialogs.join(' | ')}`,
    );

    const bobs = bp.getByTestId('tree-workspace').filter({ hasText: 'Team Alpha' });
    await bobs.hover();
    await bobs.getByTestId('tree-menu').click();
    assert.equal((await bp.getByTestId('tree-delete').innerText()).trim(), 'Leave Workspace');
  });
});
