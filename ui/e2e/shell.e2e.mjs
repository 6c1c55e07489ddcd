// The signed-in frame of the web deployment against the real companion service: restoring a
// session, every view from the sidebar and by shortcut, the account tab and a phone-sized screen.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { launchBrowser, logIn as submitLogin, uniqueEmail } from './support/browser.mjs';
import { startFakeGithub } from './support/fake-github.mjs';
import { Service } from './support/service.mjs';

const PASSWORD = 'correct-horse-9';
// Sidebar entries and the view each shows; deferred views first show their placeholder.
const SIDEBAR_VIEWS = [
  'toolbox',
  'git',
  'chat',
  'docker',
  'api-client',
  'vault',
  'tempmail',
  'settings',
  'search',
  'workspaces',
  'home',
];
const SHORTCUTS = [
  ['Control+Shift+V', 'vault'],
  ['Control+Shift+M', 'tempmail'],
  ['Control+K', 'search'],
];

describe('the main layout in the browser', () => {
  const account = {
    id: 777,
    login: 'gh-only',
    name: 'GitHub Only',
    email: `gh-only-${process.pid}@example.com`,
  };
  let github;
  let service;
  let browser;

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
    ]);
    await service.start();
    browser = await launchBrowser();
  });

  after(async () => {
    await browser?.close();
    await service?.dispose();
    await github?.close();
  });

  async function open(viewport = { width: 1280, height: 800 }) {
    const context = await browser.newContext({ viewport });
    const page = await context.newPage();
    await page.goto(service.url);
    await page.getByRole('button', { name: 'Log in', exact: true }).waitFor();
    return { context, page };
  }

  async function logIn(page, email, password) {
    await submitLogin(page, email, password);
    await page.getByTestId('session-user').filter({ hasText: email }).waitFor();
  }

  const shows = (page, view) => page.locator(`[data-testid=view][data-view="${view}"]`).waitFor();

  it('restores a saved session through the boot screen, never the login page', async () => {
    const email = uniqueEmail('restore');
    await service.verifiedAccount(email, PASSWORD);
    const { context, page } = await open();
    await logIn(page, email, PASSWORD);
    // Records, from the first script of the reloaded page on, which screens were ever shown.
    await page.addInitScript(() => {
      const seen = { boot: false, login: false };
      window.__screens = seen;
      new MutationObserver(() => {
        if (document.body?.textContent?.includes('Booting secure session...')) seen.boot = true;
        if (document.querySelector('app-login')) seen.login = true;
      }).observe(document, { childList: true, subtree: true, characterData: true });
    });
    await page.reload();
    await shows(page, 'home');
    await page.getByTestId('session-user').filter({ hasText: email }).waitFor();
    assert.deepEqual(await page.evaluate(() => window.__screens), { boot: true, login: false });
    await context.close();
  });

  it('reaches every view from the sidebar and by shortcut', async () => {
    const email = uniqueEmail('views');
    await service.verifiedAccount(email, PASSWORD);
    const { context, page } = await open();
    await logIn(page, email, PASSWORD);
    for (const view of SIDEBAR_VIEWS) {
      await page.getByTestId(`nav-${view}`).click();
      await shows(page, view);
    }
    // Only staff are offered the admin panel.
    assert.equal(await page.getByTestId('nav-admin-dashboard').count(), 0);
    for (const [keys, view] of SHORTCUTS) {
      await page.getByTestId('nav-home').click();
      await shows(page, 'home');
      await page.keyboard.press(keys);
      await shows(page, view);
    }
    await page.keyboard.press('Control+Shift+F');
    await page.getByRole('dialog', { name: 'Feedback' }).waitFor();
    await page.getByRole('button', { name: 'Close' }).click();
    await page.getByTestId('nav-feedback').click();
    await page.getByRole('dialog', { name: 'Feedback' }).waitFor();
    await context.close();
  });

  it('adds e-mail and password to a GitHub-only account, then changes both', async () => {
    const { context, page } = await open();
    const fill = (name, value) => page.locator(`input[name=${name}]`).fill(value);
    const popup = context.waitForEvent('page');
    await page.getByRole('button', { name: 'Continue with GitHub' }).click();
    // The service's page asks before releasing the sign-in and shows the code the app shows.
    const confirmation = await popup;
    const pageCode = (await confirmation.locator('#sign-in-code').textContent()).trim();
    await page.getByTestId('sign-in-code').filter({ hasText: pageCode }).waitFor();
    await confirmation.getByRole('button', { name: 'Sign in' }).click();
    await page.getByTestId('session-user').filter({ hasText: account.email }).waitFor();
    await page.getByTestId('nav-settings').click();
    // The browser's settings start on the account tab.
    await page.getByRole('tab', { name: 'Account & Security', selected: true }).waitFor();
    await page
      .getByTestId('github-card')
      .getByText('Requires verified email and password')
      .waitFor();

    const email = uniqueEmail('linked');
    await fill('linkEmail', email);
    await fill('linkPassword', PASSWORD);
    await fill('linkConfirm', `${PASSWORD}x`);
    await page.getByRole('button', { name: 'Add E-mail & Password' }).click();
    assert.equal(
      (await page.getByTestId('account-error').textContent()).trim(),
      'Passwords do not match.',
    );
    await fill('linkConfirm', PASSWORD);
    await page.getByRole('button', { name: 'Add E-mail & Password' }).click();
    await page.getByTestId('code-sent').filter({ hasText: email }).waitFor();
    await fill('code', await service.latestCode(email));
    await page.getByRole('button', { name: 'Verify', exact: true }).click();
    await page.getByTestId('native-email').filter({ hasText: email }).waitFor();
    await page.getByRole('button', { name: 'Unlink Account' }).waitFor();

    const newPassword = 'battery-staple-77';
    await page.getByTestId('change-password').click();
    await fill('currentPassword', PASSWORD);
    await fill('newPassword', 'short');
    await fill('newPasswordConfirm', 'short');
    await page.getByRole('button', { name: 'Update Password' }).click();
    assert.equal(
      (await page.getByTestId('password-error').textContent()).trim(),
      'Password must be at least 8 characters long.',
    );
    await fill('newPassword', newPassword);
    await fill('newPasswordConfirm', newPassword);
    await page.getByRole('button', { name: 'Update Password' }).click();
    await page.getByTestId('password-changed').waitFor();
    await page.getByRole('dialog', { name: 'Change Password' }).waitFor({ state: 'detached' });

    await page.getByTestId('settings-logout').click();
    await page.getByRole('button', { name: 'Log in', exact: true }).waitFor();
    // The session names the account's contact address, which may stay the GitHub one.
    await submitLogin(page, email, newPassword);
    await shows(page, 'home');

    const changed = uniqueEmail('changed');
    await page.getByTestId('nav-settings').click();
    await page.getByTestId('change-email').click();
    await fill('newEmail', changed);
    await fill('emailPassword', newPassword);
    await page.getByRole('button', { name: 'Send Code' }).click();
    await page.getByTestId('code-sent').filter({ hasText: changed }).waitFor();
    await fill('code', await service.latestCode(changed));
    await page.getByRole('button', { name: 'Verify', exact: true }).click();
    await page.getByTestId('native-email').filter({ hasText: changed }).waitFor();

    await page.getByTestId('settings-logout').click();
    await submitLogin(page, changed, newPassword);
    await shows(page, 'home');
    await context.close();
  });

  it('shows the header and the bottom bar on a phone', async () => {
    const email = uniqueEmail('phone');
    await service.verifiedAccount(email, PASSWORD);
    const { context, page } = await open({ width: 390, height: 844 });
    await submitLogin(page, email, PASSWORD);
    // A phone starts on the chats tab, not on the home card.
    await page.locator('app-mobile-header').waitFor();
    const title = (text) => page.getByTestId('mobile-title').filter({ hasText: text }).waitFor();
    await title('Chats');
    await shows(page, 'chat');
    assert.equal(await page.locator('app-sidebar').count(), 0);
    await page.getByTestId('mobile-tab-settings').click();
    await shows(page, 'settings');
    await title('Settings');
    await page.getByTestId('mobile-tab-network').click();
    await title('Network');
    await context.close();
  });
});
