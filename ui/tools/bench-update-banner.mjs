// Release to banner: N signed-in browser sessions, each running the interface with a stand-in of
// the desktop bridge (the update check only runs inside the desktop shell); a staff member
// publishes a release through the real service and every page records when its banner appears.
// Also the JavaScript heap an idle signed-in page spends on its event streams. Figures only.
import { Service } from '../e2e/support/service.mjs';
import { launchBrowser, uniqueEmail } from '../e2e/support/browser.mjs';

const SESSIONS = Number(process.argv[2] ?? process.env.SESSIONS ?? 200);
const PASSWORD = 'correct horse battery';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Runs in the page before its scripts: the bridge stand-in, a stream counter, the banner clock. */
function pageSetup({ token, user, apiUrl, streams }) {
  const stores = new Map([['nodara_auth.bin', new Map([['current_user', user]])]]);
  const credentials = new Map([['nodara_session_token', token]]);
  const requests = new Map();
  let nextRid = 1;
  const toBase64 = (bytes) => {
    let s = '';
    for (const b of bytes) s += String.fromCharCode(b);
    return btoa(s);
  };
  window.__NODARA_SHELL__ = {
    os: {
      type: 'linux',
      platform: 'linux',
      family: 'unix',
      version: '12',
      arch: 'x86_64',
      exe_extension: '',
      eol: '\n',
    },
    app: { name: 'Nodara', version: '1.0.3', identifier: 'dev.nodara.app', selfUpdate: false },
    config: { apiUrl },
    invoke: async (command) => Promise.reject(`unknown command: ${command}`),
    listen: () => () => undefined,
    async plugin(name, op, args = {}) {
      if (name === 'store') {
        if (!stores.has(args.store)) stores.set(args.store, new Map());
        const s = stores.get(args.store);
        if (op === 'get') return s.has(args.key) ? s.get(args.key) : null;
        if (op === 'set') return void s.set(args.key, args.value) ?? null;
        if (op === 'delete') return s.delete(args.key);
        if (op === 'has') return s.has(args.key);
        return op === 'load' ? true : null;
      }
      if (name === 'credentials') {
        if (op === 'get') return credentials.get(args.name) ?? null;
        if (op === 'set') credentials.set(args.name, args.value);
        if (op === 'delete') credentials.delete(args.name);
        return null;
      }
      if (name === 'http') {
        if (op === 'fetch') {
          const rid = nextRid++;
          const headers = Object.fromEntries(args.headers ?? []);
          const body = args.body ? atob(args.body) : undefined;
          requests.set(rid, fetch(args.url, { method: args.method ?? 'GET', headers, body }));
          return { rid };
        }
        const res = await requests.get(args.rid);
        if (op === 'send')
          return { status: res.status, status_text: res.statusText, url: res.url, headers: [] };
        if (op === 'read_body') return { body: toBase64(new Uint8Array(await res.arrayBuffer())) };
        return null;
      }
      if (name === 'deep-link') return null;
      return Promise.reject(`not allowed: ${name}.${op}`);
    },
  };
  window.__streamsOpen = 0;
  const Real = window.EventSource;
  window.EventSource = streams
    ? class extends Real {
        constructor(url) {
          super(url);
          this.addEventListener('open', () => window.__streamsOpen++);
        }
      }
    : class {
        // No connection at all: the baseline of the memory figure.
        constructor() {
          this.readyState = 0;
        }
        addEventListener() {}
        close() {}
      };
  new MutationObserver(() => {
    if (!window.__bannerAt && document.querySelector('[data-testid=update-banner]'))
      window.__bannerAt = Date.now();
  }).observe(document, { childList: true, subtree: true });
}

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

async function waitAll(pages, expression, what, limitMs) {
  const end = Date.now() + limitMs;
  for (;;) {
    const done = await Promise.all(pages.map((p) => p.evaluate(expression).catch(() => false)));
    if (done.every(Boolean)) return;
    if (Date.now() > end)
      throw new Error(`${done.filter(Boolean).length}/${pages.length} pages reached ${what}`);
    await sleep(250);
  }
}

async function signedInPage(context, service, account, streams) {
  const page = await context.newPage();
  await page.addInitScript(pageSetup, { ...account, apiUrl: service.url, streams });
  await page.goto(service.url);
  return page;
}

// One account per session: the service caps the streams of one user.
async function newAccount(service) {
  const email = uniqueEmail('bench-banner');
  const token = await service.verifiedAccount(email, PASSWORD);
  const claims = JSON.parse(Buffer.from(token.split('.')[1], 'base64url').toString());
  return {
    token,
    user: {
      id: claims.sub,
      email,
      name: 'bench',
      avatarUrl: null,
      provider: 'local',
      globalRole: 'user',
    },
  };
}

const service = new Service([
  '--hash-opslimit',
  '1',
  '--hash-memlimit',
  '8192',
  '--owner-email',
  'bench-owner@example.com',
  '--mails-per-client',
  '100000',
]);
let browser;
try {
  await service.start();
  const owner = await service.verifiedAccount('bench-owner@example.com', PASSWORD);
  const account = await newAccount(service);
  browser = await launchBrowser();

  // Memory of the two idle streams: JS heap with them open against a page that never opens any.
  {
    const context = await browser.newContext();
    const cdpHeap = async (page) => {
      const cdp = await page.context().newCDPSession(page);
      await cdp.send('HeapProfiler.collectGarbage');
      const { usedSize } = await cdp.send('Runtime.getHeapUsage');
      return usedSize;
    };
    const without = await signedInPage(context, service, account, false);
    const withStreams = await signedInPage(await browser.newContext(), service, account, true);
    withStreams.on('console', (m) => process.env.BENCH_DEBUG && console.log('page:', m.text()));
    await waitAll([withStreams], 'window.__streamsOpen >= 2', 'two open streams', 30000).catch(
      (e) => console.log(`note: ${e.message}`),
    );
    await sleep(2000);
    const a = await cdpHeap(without);
    const b = await cdpHeap(withStreams);
    console.log(
      `idle page JS heap: ${(b / 1024).toFixed(0)} KiB with its streams, ${(a / 1024).toFixed(0)} KiB without; streams ≈ ${((b - a) / 1024).toFixed(0)} KiB`,
    );
    await context.close();
  }

  // A context per session: each has its own connection pool, as separate browsers would (an
  // HTTP/1.1 pool holds only six connections per host, and every page keeps two streams open).
  const pages = [];
  for (let i = 0; i < SESSIONS; i++) {
    const context = await browser.newContext();
    pages.push(await signedInPage(context, service, await newAccount(service), true));
  }
  await waitAll(pages, 'window.__streamsOpen >= 1', 'an open update stream', 180000);
  const streamsPerPage = await Promise.all(
    pages.map((p) => p.evaluate(() => window.__streamsOpen)),
  );
  const t0 = Date.now();
  const published = await service.post(
    '/api/admin/releases',
    { app: '1.0.4', channel: 'stable' },
    owner,
  );
  if (published.status !== 200)
    throw new Error(
      `publish answered ${published.status} ${JSON.stringify(published.body)}: ${service.log().slice(-800)}`,
    );
  await waitAll(pages, '!!window.__bannerAt', 'the banner', 120000);
  const latencies = (await Promise.all(pages.map((p) => p.evaluate(() => window.__bannerAt))))
    .map((t) => t - t0)
    .sort((x, y) => x - y);
  console.log(
    `publish → banner on ${pages.length} sessions (${Math.min(...streamsPerPage)}–${Math.max(...streamsPerPage)} streams each): ` +
      `p50 ${percentile(latencies, 50)} ms, p99 ${percentile(latencies, 99)} ms, max ${latencies.at(-1)} ms (target p99 ≤ 1000 ms)`,
  );
} finally {
  await browser?.close();
  await service.dispose();
}
