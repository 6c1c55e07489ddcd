// Bridge round trip of a trivial command from the page, measured in the page.
import { binary, makeUser } from '../user-env.mjs';
import { Driver } from '../webdriver.mjs';

const calls = Number(process.env.CALLS ?? 1000);
const user = makeUser();
const driver = await Driver.start(user.env);
const app = await driver.newSession(binary, ['--automation']);
await app.waitForShell();
await app.cmd('POST', '/timeouts', { script: 120000 });

const result = await app.executeAsync(`
  const done = arguments[arguments.length - 1];
  const n = arguments[0];
  const shell = window.__NODARA_SHELL__;
  (async () => {
    for (let i = 0; i < 200; i++) await shell.invoke('is_project_cloned', { path: '/nonexistent' });
    // The page's clock ticks in whole milliseconds, so single calls are timed in
    // batches of 20 and each batch's mean stands for its calls.
    const each = [];
    const start = performance.now();
    for (let i = 0; i < n; i += 20) {
      const t = performance.now();
      for (let j = 0; j < 20; j++) await shell.invoke('is_project_cloned', { path: '/nonexistent' });
      each.push((performance.now() - t) / 20);
    }
    done({ total: performance.now() - start, each });
  })().catch((e) => done({ error: String(e) }));`, [calls]);
await app.close();
driver.stop();
await user.appEnded();
await user.remove();

if (result.error) throw new Error(result.error);
const sorted = [...result.each].sort((a, b) => a - b);
const pct = (p) => sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
console.log(`bridge round trip (is_project_cloned, ${calls} sequential calls from the page)`);
console.log(`  per call (batches of 20): p50 ${pct(50).toFixed(3)} ms   p90 ${pct(90).toFixed(3)} ms   max ${sorted[sorted.length - 1].toFixed(3)} ms`);
console.log(`  ${calls} calls in ${(result.total / 1000).toFixed(3)} s`);
