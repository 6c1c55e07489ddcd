// Debian's Chromium driven by playwright-core; no browser is ever downloaded.
import { chromium } from 'playwright-core';

export const CHROMIUM = process.env.NODARA_CHROMIUM ?? '/usr/bin/chromium';

export function launchBrowser() {
  return chromium.launch({
    executablePath: CHROMIUM,
    args: [
      '--no-sandbox',
      '--headless',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
    ],
  });
}

let counter = 0;
export function uniqueEmail(tag) {
  return `${tag}-${process.pid}-${Date.now()}-${counter++}@example.com`;
}

/** Signs in on the login page the page shows: e-mail, password, "Log in". */
export async function logIn(page, email, password) {
  await page.locator('input[name=email]').fill(email);
  await page.locator('input[name=password]').fill(password);
  await page.getByRole('button', { name: 'Log in', exact: true }).click();
}

/**
 * The value of an input once it satisfies `accepts` (a click's change shows on the next frame,
 * not when the click returns), or its value after `timeoutMs` for the caller's assertion to show.
 */
export async function settledValue(locator, accepts, timeoutMs = 5000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await locator.inputValue();
    if (accepts(value) || Date.now() > deadline) return value;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}
