// Time from the page's load event to the first view (login form or main layout), in Debian's
// Chromium against the companion service's web deployment; warm runs (cache primed).
// Usage: node tools/bench-first-view.mjs [runs]
import { launchBrowser } from '../e2e/support/browser.mjs';
import { Service } from '../e2e/support/service.mjs';

const runs = Number(process.argv[2] ?? 7);
const service = new Service();
await service.start();
const browser = await launchBrowser();
try {
  const context = await browser.newContext();
  await context.addInitScript(() => {
    new MutationObserver((_, observer) => {
      if (document.querySelector('app-login form, app-main-layout')) {
        window.__firstView = performance.now();
        observer.disconnect();
      }
    }).observe(document, { childList: true, subtree: true });
  });
  const page = await context.newPage();
  await page.goto(service.url); // primes the cache
  const samples = [];
  for (let i = 0; i < runs; i++) {
    await page.reload({ waitUntil: 'load' });
    await page.waitForFunction(() => window.__firstView !== undefined);
    samples.push(
      await page.evaluate(() => {
        const nav = performance.getEntriesByType('navigation')[0];
        return window.__firstView - nav.loadEventStart;
      }),
    );
  }
  samples.sort((a, b) => a - b);
  const median = samples[Math.floor(samples.length / 2)];
  console.log(`first view after load event (ms): ${samples.map((s) => s.toFixed(1)).join(' ')}`);
  console.log(
    `median ${median.toFixed(1)} ms over ${runs} warm runs (negative: shown before load)`,
  );
} finally {
  await browser.close();
  await service.dispose();
}
