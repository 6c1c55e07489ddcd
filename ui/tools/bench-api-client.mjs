// The API Explorer's response viewer in Chromium against the real service's web deployment and a
// loopback echo server: a 1 MB JSON response from its arrival (the fetch's responseEnd) to its
// first coloured row (target 300 ms), and a 20 MB one: the longest the page's thread is held
// while it is decoded, formatted and drawn (a click waits at most that long; target 100 ms).
// Usage: node tools/bench-api-client.mjs [rounds]
import { launchBrowser, uniqueEmail, logIn } from '../e2e/support/browser.mjs';
import { EchoServer } from '../e2e/support/echo-server.mjs';
import { Service } from '../e2e/support/service.mjs';

const rounds = Number(process.argv[2] ?? 5);
const PASSWORD = 'correct-horse-9';
const service = new Service();
const echo = new EchoServer();
let browser;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

try {
  await service.start();
  await echo.start();
  const email = uniqueEmail('bench-api');
  await service.verifiedAccount(email, PASSWORD);
  browser = await launchBrowser();
  const page = await (
    await browser.newContext({ viewport: { width: 1280, height: 800 } })
  ).newPage();
  await page.goto(service.url);
  await logIn(page, email, PASSWORD);
  await page.getByTestId('nav-api-client').click();
  await page.getByLabel('Request URL').waitFor({ timeout: 30000 });

  // Sends and measures in the page: arrival → first coloured row, and the longest gap between
  // 10 ms timer turns from the click until 500 ms after the first row.
  async function measure(mb) {
    await page.getByLabel('Request URL').fill(`http://127.0.0.1:${echo.port}/big?mb=${mb}`);
    return page.evaluate(async () => {
      performance.clearResourceTimings();
      let last = performance.now();
      let longest = 0;
      let ticking = true;
      const tick = () => {
        const now = performance.now();
        longest = Math.max(longest, now - last);
        last = now;
        if (ticking) setTimeout(tick, 10);
      };
      setTimeout(tick, 10);
      document.querySelector('[data-testid=response-status]')?.setAttribute('data-old', '1');
      const send = [...document.querySelectorAll('button')].find(
        (b) => b.textContent.trim() === 'Send',
      );
      send.click();
      // Timer polling, bounded: a body that never shows ends the bench with a message.
      const shownAt = await new Promise((resolve, reject) => {
        const end = performance.now() + 60000;
        const poll = () => {
          const fresh = document.querySelector('[data-testid=response-status]:not([data-old])');
          if (fresh && document.querySelector('.ac-line .tk-key')) resolve(performance.now());
          else if (performance.now() > end)
            reject(new Error('timed out after 60 s waiting for the body on screen'));
          else setTimeout(poll, 1);
        };
        poll();
      });
      await new Promise((r) => setTimeout(r, 500));
      ticking = false;
      const entry = performance.getEntriesByType('resource').find((e) => e.name.includes('/big'));
      if (!entry) throw new Error('no resource timing for the /big request');
      return { shown: shownAt - entry.responseEnd, longest };
    });
  }

  for (const [mb, target, what] of [
    [1, 300, 'shown'],
    [20, 100, 'longest'],
  ]) {
    await measure(mb); // warm-up
    const samples = [];
    for (let i = 0; i < rounds; i++) samples.push(await measure(mb));
    const shown = samples.map((s) => s.shown);
    const longest = samples.map((s) => s.longest);
    console.log(
      `${mb} MB JSON: arrival to first row median ${median(shown).toFixed(1)} ms ` +
        `[${shown.map((s) => s.toFixed(0)).join(' ')}]; longest main-thread hold median ` +
        `${median(longest).toFixed(1)} ms [${longest.map((s) => s.toFixed(0)).join(' ')}]` +
        ` (target: ${what} ≤ ${target} ms)`,
    );
  }
} finally {
  await browser?.close();
  await echo.stop().catch(() => undefined);
  await service.dispose();
}
