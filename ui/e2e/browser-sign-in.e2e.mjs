// "Continue with GitHub" in the web deployment: the provider's page opens in another tab and the
// login page completes the sign-in by polling the companion service.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { launchBrowser } from './support/browser.mjs';
import { startFakeGithub } from './support/fake-github.mjs';
import { Service } from './support/service.mjs';

describe('browser sign-in with GitHub', () => {
  const account = {
    id: 4242,
    login: 'octo',
    name: 'Octo Cat',
    email: `octo-${process.pid}@example.com`,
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

  it('signs in once the provider page in the other tab completes', async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(service.url);
    const providerTab = context.waitForEvent('page');
    await page.getByRole('button', { name: 'Continue with GitHub' }).click();
    await page
      .getByText("Authorize on your browser — you'll be redirected back automatically.")
      .waitFor();

    const tab = await providerTab;
    await tab.waitForLoadState();
    assert.match(await tab.textContent('body'), /Signed in/);

    await page
      .getByTestId('session-user')
      .filter({ hasText: account.email })
      .waitFor({ timeout: 10000 });
    assert.equal(await page.getByText('Authorize on your browser').count(), 0);
    await context.close();
  });
});
