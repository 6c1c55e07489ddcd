// The vault's browser path in Debian's Chromium with real Web Crypto: opening 1,000 records
// (target 2 s), sharing one value with 50 members (target 500 ms) and filtering 1,000 records
// (target 16 ms per keystroke). Figures only; nothing asserts on time.
// Usage: node tools/bench-vault.mjs [rounds]
import { build } from 'esbuild';
import { createServer } from 'node:http';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../e2e/support/browser.mjs';

const rounds = Number(process.argv[2] ?? 5);
const here = fileURLToPath(new URL('.', import.meta.url));
const bundle = await build({
  entryPoints: [`${here}bench-vault/entry.ts`],
  bundle: true,
  write: false,
  format: 'iife',
  platform: 'browser',
  target: 'es2022',
  minify: true,
  tsconfig: `${here}../tsconfig.json`,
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
    `open 1,000 records (ms): ${fmt(r.opens)} — median ${r.openMedian.toFixed(1)} (target 2000)`,
  );
  console.log(
    `share with 50 members (ms): ${fmt(r.shares)} — median ${r.shareMedian.toFixed(1)} (target 500)`,
  );
  console.log(
    `filter 1,000 records per keystroke (ms): median ${r.keystrokeMedian.toFixed(2)}, max ${r.keystrokeMax.toFixed(2)} (target 16)`,
  );
} finally {
  await browser.close();
  server.close();
}
