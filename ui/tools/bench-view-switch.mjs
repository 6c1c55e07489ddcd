// Time from a click on a sidebar entry to the new view's first paint, in the web deployment
// served by the real service (Chromium). Deferred views are timed once loaded (second visit).
// Usage: node tools/bench-view-switch.mjs [rounds]
import { launchBrowser, uniqueEmail, logIn } from '../e2e/support/browser.mjs';
import { Service } from '../e2e/support/service.mjs';

const rounds = Number(process.argv[2] ?? 5);
const VIEWS = ['toolbox', 'git', 'settings', 'docker', 'vault', 'search', 'workspaces', 'home'];
const service = new Service();
await service.start();
const browser = await launchBrowser();
const samples = [];
try {
  const email = uniqueEmail('bench');
  await service.verifiedAccount(email, 'correct-horse-9');
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(service.url);
  await logIn(page, email, 'correct-horse-9');
  await page.locator('app-main-layout').waitFor();
  for (let r = 0; r <= rounds; r++) {
    for (const view of VIEWS) {
      const ms = await page.evaluate(
        (id) =>
          new Promise((resolve) => {
            const button = document.querySelector(`[data-testid="nav-${id}"]`);
            performance.clearMarks(`nodara:view:${id}`);
            const start = performance.now();
            button.click();
            const poll = () => {
              if (performance.getEntriesByName(`nodara:view:${id}`).length) {
                // The frame after the render is the first paint of the new view.
                requestAnimationFrame(() => resolve(performance.now() - start));
              } else requestAnimationFrame(poll);
            };
            poll();
          }),
        view,
      );
      if (r > 0) samples.push(ms); // the first round loads the deferred views
    }
  }
} finally {
  await browser.close();
  await service.dispose();
}
samples.sort((a, b) => a - b);
const pick = (q) =>
  samples[Math.min(samples.length - 1, Math.floor(samples.length * q))].toFixed(1);
console.log(
  `view switch to first paint (ms), ${samples.length} switches: median ${pick(0.5)}, p95 ${pick(0.95)}, max ${pick(1)} (target 50 ms)`,
);
