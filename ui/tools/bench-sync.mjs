// A full sync of 2,000 projects in 50 workspaces (download, merge, nothing to upload), a save of
// the project store with 2,000 projects and a burst of single changes, in Debian's Chromium, with
// the real stores and sync service against an in-page stand-in for the service. Figures only;
// nothing asserts on time.
// Usage: node tools/bench-sync.mjs [rounds]
import { build } from 'esbuild';
import { createServer } from 'node:http';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../e2e/support/browser.mjs';

const rounds = Number(process.argv[2] ?? 7);
const here = fileURLToPath(new URL('.', import.meta.url));
const bundle = await build({
  entryPoints: [`${here}bench-sync/entry.ts`],
  bundle: true,
  write: false,
  format: 'iife',
  platform: 'browser',
  target: 'es2022',
  minify: true,
  tsconfig: `${here}../tsconfig.json`,
  define: { ngDevMode: 'false' },
  logLevel: 'error',
});
const script = bundle.outputFiles[0].text;
const server = createServer((req, res) => {
  if (req.url === '/bench.js') {
    res.writeHead(200, { 'Content-Type': 'text/javascript' });
    res.end(script);
  } else {
    res.writeHead(200, { 'Content-Type': 'text/html' });
    res.end('<!doctype html><script src="/bench.js"></script>');
  }
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const browser = await launchBrowser();
try {
  const page = await browser.newPage();
  page.on('pageerror', (e) => console.error('page error:', e.message));
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForFunction(() => typeof window.runBench === 'function', null, { timeout: 30000 });
  const r = await page.evaluate((n) => window.runBench(n), rounds);
  const fmt = (xs) => xs.map((x) => x.toFixed(1)).join(' ');
  console.log(
    `projects after sync: ${r.projects}, status ${r.status}, unexpected requests: ${r.unexpected.length}`,
  );
  console.log(
    `full sync, 2,000 projects (ms): ${fmt(r.syncs)} — median ${r.syncMedian.toFixed(1)} (target 1000)`,
  );
  console.log(
    `save of the project store (ms): ${fmt(r.saves)} — median ${r.saveMedian.toFixed(1)} (target 50)`,
  );
  console.log(
    `burst of 20 single changes, one per turn, until stored (ms): ${fmt(r.burst)} — median ${r.burstMedian.toFixed(1)}; writes of the list: ${r.burstWrites.join(' ')}`,
  );
  console.log(
    `bare JSON.stringify + localStorage.setItem of the same list (ms): ${fmt(r.bare)} — median ${r.bareMedian.toFixed(1)}`,
  );
  console.log(
    `localStorage.setItem alone of that list's text (ms): ${fmt(r.store)} — median ${r.storeMedian.toFixed(1)}`,
  );
} finally {
  await browser.close();
  server.close();
}
