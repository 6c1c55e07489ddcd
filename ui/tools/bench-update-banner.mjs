// Release to banner: N signed-in sessions; a staff member publishes a release through the real
// service and every session records when it would show the banner. PAGES of them (default 10) run
// the interface in Chromium with a stand-in of the desktop bridge (the update check only runs
// inside the desktop shell) and record when the banner appears; the others are light sessions in
// this process that do on the wire what a page does: a ticket and two event streams each, and on
// the release event the version-file check the banner waits for. That keeps 200 sessions within
// one machine's reach while the service sees the same connections and requests.
// Also the JavaScript heap an idle signed-in page spends on its event streams. Figures only.
import { Service } from '../e2e/support/service.mjs';
import { launchBrowser, uniqueEmail } from '../e2e/support/browser.mjs';

const SESSIONS = Number(process.argv[2] ?? process.env.SESSIONS ?? 200);
const PAGES = Math.min(SESSIONS, Number(process.env.PAGES ?? 10));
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

/** The newest-first "major.minor.patch" comparison the interface makes, enough for a check. */
const newer = (a, b) => {
  const parts = (v) =>
    String(v)
      .replace(/^v/i, '')
      .split('.')
      .map((x) => parseInt(x, 10) || 0);
  const [x, y] = [parts(a), parts(b)];
  for (let i = 0; i < 3; i++) if ((x[i] ?? 0) !== (y[i] ?? 0)) return (x[i] ?? 0) > (y[i] ?? 0);
  return false;
};

/**
 * A light session: two ticketed streams as a signed-in page keeps (update and collaboration);
 * on an unnamed release event the update stream runs the version-file check, and the moment its
 * answer names a newer version is when the page would show its banner.
 */
async function lightSession(service, account, onOpen) {
  const session = { bannerAt: 0, streams: 0, aborts: [] };
  const open = async (onEvent) => {
    const ticket = await service.post('/api/user/stream/ticket', {}, account.token);
    if (ticket.status !== 200) throw new Error(`ticket ${ticket.status}`);
    const abort = new AbortController();
    session.aborts.push(abort);
    const res = await fetch(`${service.url}/api/user/stream?ticket=${ticket.body.ticket}`, {
      signal: abort.signal,
    });
    if (res.status !== 200) throw new Error(`stream ${res.status}`);
    session.streams++;
    onOpen();
    (async () => {
      const decoder = new TextDecoder();
      let buffer = '';
      try {
        for await (const chunk of res.body) {
          buffer += decoder.decode(chunk, { stream: true });
          let end;
          while ((end = buffer.indexOf('\n\n')) >= 0) {
            const block = buffer.slice(0, end);
            buffer = buffer.slice(end + 2);
            const name = /^event: ?(.*)$/m.exec(block)?.[1] ?? 'message';
            const data = [...block.matchAll(/^data: ?(.*)$/gm)].map((m) => m[1]).join('\n');
            if (data) onEvent(name, data);
          }
        }
      } catch {
        // aborted at the end
      }
    })();
  };
  await open(async (name, data) => {
    if (name !== 'message' || session.bannerAt) return;
    let app;
    try {
      app = JSON.parse(data).app;
    } catch {
      return;
    }
    if (!app) return;
    const file = await (await fetch(`${service.url}/version.json?_=${Date.now()}`)).json();
    if (newer(file.app, '1.0.3')) session.bannerAt = Date.now();
  });
  await open(() => undefined);
  return session;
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
  '--logins-per-client',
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
  for (let i = 0; i < PAGES; i++) {
    const context = await browser.newContext();
    pages.push(await signedInPage(context, service, await newAccount(service), true));
  }
  const light = [];
  let lightStreams = 0;
  for (let i = PAGES; i < SESSIONS; i++)
    light.push(await lightSession(service, await newAccount(service), () => lightStreams++));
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
  const lightEnd = Date.now() + 120000;
  while (light.some((l) => !l.bannerAt) && Date.now() < lightEnd) await sleep(100);
  const missing = light.filter((l) => !l.bannerAt).length;
  if (missing) throw new Error(`${missing}/${light.length} light sessions saw no newer version`);
  const pageTimes = (await Promise.all(pages.map((p) => p.evaluate(() => window.__bannerAt)))).map(
    (t) => t - t0,
  );
  const lightTimes = light.map((l) => l.bannerAt - t0);
  const all = [...pageTimes, ...lightTimes].sort((x, y) => x - y);
  const sorted = (list) => [...list].sort((x, y) => x - y);
  console.log(
    `publish → banner on ${all.length} sessions (${pages.length} pages with ${Math.min(...streamsPerPage)}–${Math.max(...streamsPerPage)} streams each, ` +
      `${light.length} light sessions with ${lightStreams} streams): p50 ${percentile(all, 50)} ms, ` +
      `p99 ${percentile(all, 99)} ms, max ${all.at(-1)} ms (target p99 ≤ 1000 ms); ` +
      `pages alone p50 ${percentile(sorted(pageTimes), 50)} ms, max ${sorted(pageTimes).at(-1)} ms`,
  );
  for (const l of light) l.aborts.forEach((a) => a.abort());
} finally {
  await browser?.close();
  await service.dispose();
}
