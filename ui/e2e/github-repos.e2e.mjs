// The GitHub imports of the web deployment against the real companion service, which lists the
// account's repositories from (a stand-in for) GitHub with the access token it kept, sealed, at the
// GitHub sign-in: the workspace menu's "Import from GitHub" and the new-workspace dialog's GitHub
// switch both read that list, and an e-mail account is told to connect GitHub first.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { launchBrowser, uniqueEmail, logIn } from './support/browser.mjs';
import { startFakeGithub } from './support/fake-github.mjs';
import { Service } from './support/service.mjs';

const DATA_LAYER_FLAG = 'nodara-e2e-data-layer';
const TOKEN_KEY = '3c9a1f0e5d7b2a4c6e8f0a1b3c5d7e9f2a4b6c8d0e1f3a5b7c9d1e3f5a7b9c0d';
const PASSWORD = 'correct-horse-9';
const NO_GITHUB =
  'No GitHub account is linked. Connect GitHub in Settings to list your repositories.';

describe('GitHub repositories in the interface', () => {
  // More than one of GitHub's pages of 100, so the service must follow them.
  const repos = Array.from({ length: 120 }, (_, i) => ({
    id: 31000 + i,
    name: `repo-${i}`,
    full_name: `octo-lister/repo-${i}`,
    clone_url: `https://github.com/octo-lister/repo-${i}.git`,
    description: i % 2 ? null : `Repository number ${i}`,
    private: false,
  }));
  const account = {
    id: 5151,
    login: 'octo-lister',
    name: 'Octo Lister',
    email: `octo-lister-${process.pid}@example.com`,
    repos,
  };
  let github;
  let service;
  let browser;
  let octo;

  before(async () => {
    github = await startFakeGithub(account);
    service = new Service([
      '--github-client-id',
      'e2e-client',
      '--github-client-secret',
      'e2e-secret',
      '--github-oauth-url',
      github.url,
      '--github-api-url',
      github.url,
      '--github-token-key',
      TOKEN_KEY,
    ]);
    await service.start();
    browser = await launchBrowser();
  });

  after(async () => {
    for (const p of [octo]) if (p) assert.deepEqual(p.errors, [], 'a page threw');
    await browser?.close();
    await service?.dispose();
    await github?.close();
  });

  async function open() {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    await context.addInitScript((flag) => localStorage.setItem(flag, '1'), DATA_LAYER_FLAG);
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(service.url);
    return { context, page, errors };
  }

  // Signed in, with the first full sync over (the account's main workspace exists and is active).
  async function ready(page, email) {
    await page.getByTestId('session-user').filter({ hasText: email }).waitFor({ timeout: 15000 });
    await page.waitForFunction(() => !!window.__nodaraDataLayer, null, { timeout: 20000 });
    await page.waitForFunction(
      () => window.__nodaraDataLayer.workspaces.activeWorkspace().name === 'My Workspace',
      null,
      { timeout: 20000 },
    );
    await page.getByTestId('nav-workspaces').click();
    await page.getByTestId('workspace-name').filter({ hasText: 'My Workspace' }).waitFor();
  }

  async function workspaceMenu(page, entry) {
    await page.getByTestId('workspace-menu').click();
    await page.getByRole('menuitem', { name: entry }).click();
  }

  // The dialog titled `title`: its text, once it shows; `button` then closes it.
  async function dialog(page, title, button) {
    const d = page.getByRole('dialog', { name: title, exact: true });
    await d.waitFor({ timeout: 20000 });
    const text = await d.innerText();
    await d.getByRole('button', { name: button, exact: true }).click();
    await d.waitFor({ state: 'detached' });
    return text;
  }

  // The projects of a workspace as the page's store holds them, by name.
  const projectsOf = (page, workspaceName) =>
    page.evaluate((name) => {
      const { workspaces, projects } = window.__nodaraDataLayer;
      const ws = workspaces.workspaces().find((w) => w.name === name);
      return projects
        .projects()
        .filter((p) => p.workspaceId === ws?.id)
        .map(({ name, repoUrl, description, type }) => ({ name, repoUrl, description, type }))
        .sort((a, b) => a.name.localeCompare(b.name, 'en', { numeric: true }));
    }, workspaceName);

  it('the workspace menu imports every repository of the GitHub account, once', async () => {
    octo = await open();
    const { context, page } = octo;
    const providerTab = context.waitForEvent('page');
    await page.getByRole('button', { name: 'Continue with GitHub' }).click();
    const tab = await providerTab;
    await tab.getByRole('button', { name: 'Sign in' }).click();
    await tab.getByRole('heading', { name: 'Signed in' }).waitFor();
    await ready(page, account.email);

    await workspaceMenu(page, 'Import from GitHub');
    assert.match(
      await dialog(page, 'Import GitHub Projects', 'Import'),
      /Found 120 repositories\. Import them into the active workspace "My Workspace"\?/,
    );
    assert.match(
      await dialog(page, 'Success', 'OK'),
      /Imported 120 repositories into 'My Workspace'!/,
    );
    await page.getByTestId('total-count').filter({ hasText: '120 Total' }).waitFor();
    const imported = await projectsOf(page, 'My Workspace');
    assert.equal(imported.length, 120);
    assert.deepEqual(imported[0], {
      name: 'repo-0',
      repoUrl: 'https://github.com/octo-lister/repo-0.git',
      description: 'Repository number 0',
      type: 'remote',
    });
    assert.equal(imported[1].description ?? '', '', 'GitHub’s null description stays empty');
    assert.equal(imported[119].name, 'repo-119');
    assert.ok(github.seen.repoListings >= 2, 'the service asked GitHub for both pages');

    // A second import finds nothing new in this workspace.
    await workspaceMenu(page, 'Import from GitHub');
    await dialog(page, 'Import GitHub Projects', 'Import');
    assert.match(
      await dialog(page, 'No New Repositories', 'OK'),
      /All selected repositories have already been imported into this workspace or are ignored\./,
    );
    assert.equal((await projectsOf(page, 'My Workspace')).length, 120);

    // The kept token never shows in the service's log.
    assert.equal(service.log().includes(github.accessToken), false);
  });

  it('a new workspace with the GitHub switch imports the repositories left selected', async () => {
    const { page } = octo;
    const listings = github.seen.repoListings;
    await page.getByTestId('workspace-plus').click();
    await page.getByRole('menuitem', { name: 'New Workspace' }).click();
    const modal = page.getByTestId('workspace-modal');
    await modal.locator('input[name=importGithub]').check();
    const list = modal.getByTestId('github-repos');
    await list.getByText('repo-119', { exact: true }).waitFor({ timeout: 20000 });
    assert.equal(await modal.locator('input[name=name]').inputValue(), 'GitHub');
    const rows = list.locator('label.repo');
    assert.equal(await rows.count(), 120);
    assert.equal(await rows.locator('input:checked').count(), 120, 'all preselected');
    assert.match(await rows.first().innerText(), /repo-0\s+Repository number 0/);
    const row = (name) =>
      rows.filter({ has: page.locator('strong', { hasText: new RegExp(`^${name}$`) }) });
    await row('repo-3').locator('input').uncheck();
    await row('repo-7').locator('input').uncheck();
    await modal.getByTestId('workspace-submit').click();

    assert.match(await dialog(page, 'Success', 'OK'), /Imported 118 repositories into 'GitHub'!/);
    await page.getByTestId('workspace-name').filter({ hasText: 'GitHub' }).waitFor();
    const names = (await projectsOf(page, 'GitHub')).map((p) => p.name);
    assert.equal(names.length, 118);
    assert.equal(names.includes('repo-3') || names.includes('repo-7'), false);
    assert.ok(github.seen.repoListings > listings, 'the dialog read the list from the service');
  });

  it('an e-mail account is told to connect GitHub first', async () => {
    const email = uniqueEmail('no-github');
    await service.verifiedAccount(email, PASSWORD);
    const { context, page, errors } = await open();
    await logIn(page, email, PASSWORD);
    await ready(page, email);

    await workspaceMenu(page, 'Import from GitHub');
    assert.match(await dialog(page, 'Error', 'OK'), new RegExp(NO_GITHUB.replace(/\./g, '\\.')));

    await page.getByTestId('workspace-plus').click();
    await page.getByRole('menuitem', { name: 'New Workspace' }).click();
    const modal = page.getByTestId('workspace-modal');
    const toggle = modal.locator('input[name=importGithub]');
    // Not check(): the switch is meant to turn itself off again once the list fails.
    await toggle.click();
    await page
      .getByRole('status')
      .filter({ hasText: 'GitHub Import' })
      .filter({ hasText: NO_GITHUB })
      .waitFor({ timeout: 10000 });
    await modal.getByTestId('github-repos').waitFor({ state: 'detached' });
    assert.equal(await toggle.isChecked(), false, 'the switch turns off');
    assert.equal((await projectsOf(page, 'My Workspace')).length, 0);
    assert.deepEqual(errors, []);
    await context.close();
  });
});
