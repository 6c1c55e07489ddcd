// The web deployment of the interface against the real companion service.
import assert from 'node:assert/strict';
import { after, before, beforeEach, afterEach, describe, it } from 'node:test';
import { launchBrowser, uniqueEmail } from './support/browser.mjs';
import { Service } from './support/service.mjs';

const PASSWORD = 'correct-horse-9';

describe('sign-in in the browser against the companion service', () => {
  let service;
  let browser;
  let context;
  let page;

  before(async () => {
    service = new Service();
    await service.start();
    browser = await launchBrowser();
  });

  after(async () => {
    await browser?.close();
    await service?.dispose();
  });

  beforeEach(async () => {
    context = await browser.newContext();
    page = await context.newPage();
    await page.goto(service.url);
    await page.getByRole('button', { name: 'Log in', exact: true }).waitFor();
  });

  afterEach(async () => {
    await context.close();
  });

  const fill = async (name, value) => page.locator(`input[name=${name}]`).fill(value);
  const loggedInAs = async (email) => {
    await page.getByTestId('session-user').filter({ hasText: email }).waitFor();
  };
  const noError = async () => assert.equal(await page.getByTestId('login-error').count(), 0);
  const logIn = async (email, password) => {
    await fill('email', email);
    await fill('password', password);
    await page.getByRole('button', { name: 'Log in', exact: true }).click();
  };
  // Ends in the code mode, once the page says the code was mailed.
  const signUp = async (email) => {
    await page.getByRole('button', { name: 'Sign up' }).click();
    await fill('email', email);
    await fill('password', PASSWORD);
    await fill('confirmPassword', PASSWORD);
    await page.getByRole('button', { name: 'Create Account' }).click();
    await page.getByText(`We've sent a 6-digit code to ${email}`).waitFor();
  };

  it('registers, reads the code from the mail and is logged in after verifying', async () => {
    const email = uniqueEmail('reg');
    await signUp(email);
    await fill('code', await service.latestCode(email));
    await page.getByRole('button', { name: 'Verify & Log in' }).click();
    await loggedInAs(email);

    // The session survives a reload.
    await page.reload();
    await loggedInAs(email);
  });

  it('turns a login with an unverified e-mail into the code mode without a message', async () => {
    const email = uniqueEmail('unverified');
    const reg = await service.post('/api/auth/register', { email, password: PASSWORD, name: 'u' });
    assert.equal(reg.status, 200);

    await logIn(email, PASSWORD);
    await page.getByText(`We've sent a 6-digit code to ${email}`).waitFor();
    await noError();

    await fill('code', await service.latestCode(email));
    await page.getByRole('button', { name: 'Verify & Log in' }).click();
    await loggedInAs(email);
  });

  it('shows the service error for a wrong password', async () => {
    const email = uniqueEmail('wrongpw');
    await service.verifiedAccount(email, PASSWORD);
    await logIn(email, 'not-the-password');
    const error = page.getByTestId('login-error');
    await error.waitFor();
    assert.equal((await error.textContent()).trim(), 'Invalid email or password.');
  });

  it('resets a forgotten password with a mailed code, then logs in with the new one', async () => {
    const email = uniqueEmail('reset');
    await service.verifiedAccount(email, PASSWORD);
    const mailsBefore = service.mails(email).length;
    const newPassword = 'brand-new-pass-42';

    await page.getByRole('button', { name: 'Forgot password?' }).click();
    await page.getByRole('heading', { name: 'Reset Password' }).waitFor();
    await fill('email', email);
    await fill('password', 'short');
    await fill('confirmPassword', 'short');
    await page.getByRole('button', { name: 'Send Verification Code' }).click();
    assert.equal(
      (await page.getByTestId('login-error').textContent()).trim(),
      'Password must be at least 8 characters long.',
    );

    await fill('password', newPassword);
    await fill('confirmPassword', newPassword);
    await page.getByRole('button', { name: 'Send Verification Code' }).click();
    await page.getByText(`We've sent a 6-digit reset code to ${email}`).waitFor();
    const confirm = page.getByRole('button', { name: 'Confirm & Activate Password' });
    assert.equal(await confirm.isDisabled(), true);
    await fill('code', await service.latestCode(email, mailsBefore));
    await confirm.click();
    await loggedInAs(email);

    await page.getByRole('button', { name: 'Log Out' }).click();
    await logIn(email, newPassword);
    await loggedInAs(email);
  });

  it('counts down before another code can be requested', async () => {
    const email = uniqueEmail('resend');
    await signUp(email);
    await service.latestCode(email);
    const mailed = service.mails(email).length;

    await page.getByRole('button', { name: 'Resend code' }).click();
    const countdown = page.getByRole('button', { name: /^Resend in \d+s$/ });
    await countdown.waitFor();
    assert.equal(await countdown.isDisabled(), true);
    assert.match(await countdown.textContent(), /Resend in (60|59|58)s/);
    const fresh = await service.latestCode(email, mailed);
    assert.equal(service.mails(email).length, mailed + 1);

    // The newest code is the one that verifies.
    await fill('code', fresh);
    await page.getByRole('button', { name: 'Verify & Log in' }).click();
    await loggedInAs(email);
  });

  it('returns to the login page when the service refuses the saved token', async () => {
    const email = uniqueEmail('revoked');
    await service.verifiedAccount(email, PASSWORD);
    await logIn(email, PASSWORD);
    await loggedInAs(email);

    await page.evaluate(() => {
      const key = 'nodara_store_nodara_auth.bin_jwt_token';
      const token = JSON.parse(localStorage.getItem(key));
      const [head, body, sig] = token.split('.');
      localStorage.setItem(key, JSON.stringify(`${head}.${body}.${sig.slice(0, -4)}AAAA`));
    });
    await page.reload();
    await page.getByRole('button', { name: 'Log in', exact: true }).waitFor();
    const leftovers = await page.evaluate(() => ({
      token: localStorage.getItem('nodara_store_nodara_auth.bin_jwt_token'),
      user: localStorage.getItem('nodara_store_nodara_auth.bin_current_user'),
    }));
    assert.deepEqual(leftovers, { token: null, user: null });
  });

  it('keeps working while the service is down and recovers when it returns', async () => {
    const email = uniqueEmail('offline');
    await service.verifiedAccount(email, PASSWORD);
    await logIn(email, PASSWORD);
    await loggedInAs(email);
    const name = page.getByTestId('profile-name');
    await page.waitForFunction(
      () => document.querySelector('[data-testid=profile-name]')?.textContent?.trim() !== '…',
    );
    const knownName = (await name.textContent()).trim();

    await service.stop();
    await page.getByTestId('profile-refresh').click();
    // Retries take 1 + 2 + 4 s before the page gives up and marks itself offline.
    await page.getByTestId('connection').filter({ hasText: 'offline' }).waitFor({ timeout: 20000 });
    await page.getByTestId('profile-error').waitFor();
    await loggedInAs(email);
    assert.equal((await name.textContent()).trim(), knownName);

    await service.start();
    await page.getByTestId('profile-refresh').click();
    await page.getByTestId('profile-error').waitFor({ state: 'detached', timeout: 15000 });
    assert.equal((await name.textContent()).trim(), knownName);
    await page
      .getByTestId('connection')
      .filter({ hasText: 'connected' })
      .waitFor({ timeout: 30000 });
    await loggedInAs(email);
  });
});
