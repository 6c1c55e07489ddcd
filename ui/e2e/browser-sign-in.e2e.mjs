// "Continue with GitHub" in the web deployment: the provider's page opens in another tab, the
// service's confirmation page there is approved, and the login page completes the sign-in by
// polling the companion service.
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

    // The provider sends the tab back to the service, which asks before releasing the sign-in and
    // shows the same code as the app; nothing is signed in until the person approves.
    const tab = await providerTab;
    const code = (await tab.locator('#sign-in-code').textContent()).trim();
    assert.match(code, /^[A-HJ-NP-Z2-9]{4}-[A-HJ-NP-Z2-9]{4}$/);
    await page.getByTestId('sign-in-code').filter({ hasText: code }).waitFor();
    assert.equal(await page.getByTestId('session-user').count(), 0);
    await tab.getByRole('button', { name: 'Sign in' }).click();
    await tab.getByRole('heading', { name: 'Signed in' }).waitFor();

    await page
      .getByTestId('session-user')
      .filter({ hasText: account.email })
      .waitFor({ timeout: 10000 });
    assert.equal(await page.getByText('Authorize on your browser').count(), 0);
    await context.close();
  });
});
