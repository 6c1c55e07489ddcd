// The API Explorer inside the desktop host against a loopback echo server (native transport):
//  - a GET from the Send click to the response on screen, against the curl program's own total
//    time for the same request (target: ≤ 5 ms more at the median), with the native request
//    alone called from the page beside it, to tell the transport's share from the drawing's;
//  - a 1 MB JSON body: from its arrival in the page (status shown) to its first coloured row
//    (target 300 ms);
//  - a 20 MB JSON body: the longest stall of the page's thread while it is decoded, formatted
//    and drawn (the longest gap between 10 ms timer turns: a click waits that long; target 100
//    ms), with real clicks (WebDriver) meanwhile and the delay the page saw on each.
// Needs a display and a D-Bus session with a Secret Service (Xvfb, private keyring), as the
// desktop e2e suite runs.
// Usage: node tools/bench-desktop-api-client.mjs [requests] [rounds]
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { binary, makeUser } from '../../host/e2e/user-env.mjs';
import { Driver } from '../../host/e2e/webdriver.mjs';
import { EchoServer } from '../e2e/support/echo-server.mjs';

const requests = Number(process.argv[2] ?? 50);
const rounds = Number(process.argv[3] ?? 5);
const USER_ID = 'bench-api';
const b64url = (value) => Buffer.from(JSON.stringify(value)).toString('base64url');
const token = `${b64url({ alg: 'HS256', typ: 'JWT' })}.${b64url({ sub: USER_ID, email: 'bench-api@example.com', provider: 'local' })}.c2lnbmF0dXJl`;
const user = makeUser();
const dataFolder = join(user.env.XDG_DATA_HOME, 'dev.nodara.app');
mkdirSync(dataFolder, { recursive: true });
writeFileSync(
  join(dataFolder, 'nodara_auth.bin'),
  JSON.stringify({
    jwt_token: token,
    current_user: {
      id: USER_ID,
      email: 'bench-api@example.com',
      name: 'Bench',
      avatarUrl: null,
      provider: 'local',
      globalRole: 'user',
    },
  }),
);
// A workspace to keep the collection and environments in (no service is reached).
writeFileSync(
  join(dataFolder, `nodara_workspaces_${USER_ID}.bin`),
  JSON.stringify({
    workspaces: [
      {
        id: 'ws_bench',
        name: 'Bench Workspace',
        icon: 'layers',
        color: 'purple',
        createdAt: '2026-01-01T00:00:00.000Z',
        order: 0,
        lastSyncedOrder: 0,
      },
    ],
    activeId: 'ws_bench',
  }),
);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const run = promisify(execFile);
// Every call into the page is bounded here too (beside the driver's own script timeout), so a
// page or driver that stops answering ends the bench with what it was waiting for.
function bounded(promise, ms, what) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(
      () => reject(new Error(`timed out after ${ms / 1000} s waiting for ${what}`)),
      ms,
    );
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}
// In-page polling on timers (the window under Xvfb may get no animation frames), bounded: it
// answers { error } naming what it waited for when the time runs out.
const PAGE_WAIT = `window.__benchWait = (test, ms, what) => new Promise((resolve, reject) => {
  const end = performance.now() + ms;
  const poll = () => { const v = test(); if (v) resolve(v);
    else if (performance.now() > end) reject(new Error('timed out after ' + ms / 1000 + ' s waiting for ' + what));
    else setTimeout(poll, 1); };
  poll(); });`;
const echo = await new EchoServer().start();
const progress = (text) => process.stderr.write(`[bench] ${text}\n`);
const url = `http://127.0.0.1:${echo.port}/bench`;
const driver = await Driver.start(user.env);
let app;
let status = 0;
try {
  app = await driver.newSession(binary, ['--automation']);
  await app.waitForShell();
  // Bounded calls into the page: a script that runs, and one that waits for `done`.
  const exec = (script, args = [], what = 'a page script') =>
    bounded(app.execute(script, args), 40_000, what);
  const execAsync = async (script, args, what) => {
    const answer = await bounded(
      app.executeAsync(
        `const done = arguments[arguments.length - 1];
         ${PAGE_WAIT}
         Promise.resolve().then(async () => { ${script} })
           .then((v) => done({ ok: true, v: v ?? null }), (e) => done({ ok: false, e: String(e) }));`,
        args,
      ),
      40_000,
      what,
    );
    if (!answer.ok) throw new Error(`${what}: ${answer.e}`);
    return answer.v;
  };
  await app.waitFor(
    `(() => { const b = document.querySelector('[data-testid=nav-api-client]'); b?.click(); return !!document.querySelector('[aria-label="Request URL"]'); })()`,
    'the API Explorer',
  );
  // Types an address into the builder. The builder hands it to the view on its next change
  // detection, so Send is pressed only once the highlight layer above the field shows it back
  // (a send before that would go to the previous address).
  const typeUrl = (target) =>
    execAsync(
      `const el = document.querySelector('[aria-label="Request URL"]');
       el.value = arguments[0]; el.dispatchEvent(new Event('input', { bubbles: true }));
       return window.__benchWait(() => document.querySelector('.ac-url-highlight')?.textContent.trim() === arguments[0],
         20000, 'the builder to show ' + arguments[0]);`,
      [target],
      `the address ${target} in the builder`,
    );
  progress('API Explorer open; sending through the app');
  const app_ms = [];
  for (let i = 0; i <= requests; i++) {
    // Each request names its round in the path, so the page shows a response of its own.
    await typeUrl(`${url}/${i}`);
    const ms = await execAsync(
      `const mark = '"path":"/bench/' + arguments[0] + '",';
       const seen = () => [...document.querySelectorAll('[data-testid=response-body] .ac-line')]
         .some((l) => l.textContent.replace(/\\s/g, '') === mark);
       const send = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Send');
       if (!send) throw new Error('no Send button');
       const t0 = performance.now();
       send.click();
       await window.__benchWait(seen, 20000, 'the response of request ' + arguments[0] + ' on screen');
       return performance.now() - t0;`,
      [String(i)],
      `request ${i} through the app`,
    );
    if (i > 0) app_ms.push(ms); // the first send warms the connection path
  }
  progress('the native request alone, from the page');
  const native_ms = [];
  for (let i = 0; i <= requests; i++) {
    const ms = await execAsync(
      `const shell = window.__NODARA_SHELL__;
       const t0 = performance.now();
       await shell.plugin('http', 'user_request', { requestId: crypto.randomUUID(), url: arguments[0], method: 'GET', headers: [], body: '' });
       return performance.now() - t0;`,
      [`${url}/native-${i}`],
      `native request ${i}`,
    );
    if (i > 0) native_ms.push(ms);
  }
  progress('the same requests through curl');
  const curl_ms = [];
  for (let i = 0; i <= requests; i++) {
    // Asynchronously: the echo server answers from this very process.
    const { stdout } = await run(
      'curl',
      ['-s', '--max-time', '10', '-o', '/dev/null', '-w', '%{time_total}', `${url}/${i}`],
      { encoding: 'utf8', timeout: 15_000 },
    );
    if (i > 0) curl_ms.push(Number(stdout) * 1000);
  }
  const a = median(app_ms);
  const n = median(native_ms);
  const c = median(curl_ms);
  console.log(
    `desktop API Explorer GET over ${requests} requests: curl p50 ${c.toFixed(2)} ms; ` +
      `Send click to response shown p50 ${a.toFixed(2)} ms, overhead ${(a - c).toFixed(2)} ms (target ≤ 5 ms); ` +
      `the native request alone from the page (bridge and plug-in, nothing drawn) p50 ${n.toFixed(2)} ms, overhead ${(n - c).toFixed(2)} ms`,
  );

  // ---- large bodies ----
  progress('large bodies');
  const urlInput = await app.cmd('POST', '/element', {
    using: 'css selector',
    value: '[aria-label="Request URL"]',
  });
  const urlInputId = Object.values(urlInput)[0];
  const sendButton = `[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Send')`;
  // A 404 first, so the big answer is told apart by its status.
  const sendAndWait = async (target, code) => {
    await typeUrl(target);
    await execAsync(
      `${sendButton}.click();
       await window.__benchWait(() => document.querySelector('[data-testid=response-status]')?.textContent.trim().startsWith(arguments[0]), 20000, 'status ' + arguments[0]);`,
      [code],
      `the ${code} answer of ${target}`,
    );
  };
  // Starts a send and returns at once; the page notes when the 200 status (the answer is in the
  // page) and the first row of the body appear, every click's handling delay, and the longest
  // gap between 10 ms timer turns until 500 ms after the first row.
  const startSend = async (mb) => {
    await sendAndWait(`${echo.url}/status/404`, '404');
    await typeUrl(`${echo.url}/big?mb=${mb}`);
    await exec(
      `const m = (window.__m = { clicks: [], longest: 0, arrived: 0, shown: 0, done: false, marks: [], gaps: [] });
       if (!window.__clickProbe) {
         window.__clickProbe = true;
         document.addEventListener('click', (e) => window.__m?.clicks.push(performance.now() - e.timeStamp), true);
         // Where the time goes, for NODARA_BENCH_TRACE: the native call, the body's fetch and the
         // hand-over to the formatting worker, beside the timer gaps.
         const mark = (name) => window.__m?.marks.push([name, Math.round(performance.now())]);
         const shell = window.__NODARA_SHELL__;
         const plugin = shell.plugin.bind(shell);
         shell.plugin = (name, op, args) => {
           mark(name + '.' + op);
           return plugin(name, op, args).finally(() => mark(name + '.' + op + ' answered'));
         };
         const fetchOriginal = window.fetch.bind(window);
         window.fetch = async (...args) => {
           mark('fetch');
           const r = await fetchOriginal(...args);
           mark('fetch headers');
           const ab = r.arrayBuffer.bind(r);
           r.arrayBuffer = () => ab().finally(() => mark('fetch body'));
           return r;
         };
         const post = Worker.prototype.postMessage;
         Worker.prototype.postMessage = function (...args) {
           mark('worker post');
           const out = post.apply(this, args);
           mark('worker posted');
           this.addEventListener('message', () => mark('worker answered'));
           return out;
         };
       }
       let last = performance.now();
       const tick = () => {
         const now = performance.now();
         m.longest = Math.max(m.longest, now - last);
         if (now - last > 40) m.gaps.push([Math.round(last), Math.round(now - last)]);
         last = now;
         if (!m.done) setTimeout(tick, 10);
       };
       setTimeout(tick, 10);
       const observer = new MutationObserver(() => {
         const now = performance.now();
         if (!m.arrived && document.querySelector('[data-testid=response-status]')?.textContent.trim().startsWith('200')) m.arrived = now;
         if (m.arrived && [...document.querySelectorAll('.ac-line')].some((l) => l.textContent.includes('"name"'))) {
           m.shown = now;
           observer.disconnect();
           setTimeout(() => (m.done = true), 500);
         }
       });
       observer.observe(document.body, { subtree: true, childList: true, characterData: true });
       setTimeout(() => ${sendButton}.click(), 50);`,
      [],
      `the send of ${mb} MB`,
    );
  };
  async function measure(mb, clicking) {
    await startSend(mb);
    const t0 = Date.now();
    const roundTrips = [];
    for (;;) {
      const m = await exec('return window.__m', [], `the ${mb} MB body's progress`);
      if (m.done) return { ...m, roundTrips };
      if (Date.now() - t0 > 120_000)
        throw new Error(`the ${mb} MB body was not shown in 120 s: ${JSON.stringify(m)}`);
      if (clicking) {
        const c0 = performance.now();
        await bounded(app.cmd('POST', `/element/${urlInputId}/click`, {}), 40_000, 'a click');
        roundTrips.push(performance.now() - c0);
      }
      await sleep(clicking ? 30 : 20);
    }
  }
  const fmt = (xs) => `[${xs.map((x) => x.toFixed(0)).join(' ')}]`;
  await measure(1, false); // warm-up
  const oneMb = [];
  for (let i = 0; i < rounds; i++) oneMb.push(await measure(1, false));
  const shown = oneMb.map((m) => m.shown - m.arrived);
  const oneLongest = oneMb.map((m) => m.longest);
  console.log(
    `1 MB JSON: arrival in the page (status shown) to first coloured row median ${median(shown).toFixed(1)} ms ${fmt(shown)} (target ≤ 300 ms); ` +
      `longest timer gap per round ${fmt(oneLongest)} ms`,
  );
  progress('20 MB bodies with clicks');
  const clicks = [];
  const trips = [];
  const longest = [];
  const shown20 = [];
  for (let i = 0; i < Math.max(1, Math.ceil(rounds / 2)); i++) {
    const m = await measure(20, true);
    clicks.push(...m.clicks);
    trips.push(...m.roundTrips);
    longest.push(m.longest);
    shown20.push(m.shown - m.arrived);
    if (process.env.NODARA_BENCH_TRACE) {
      // Each long gap with the step the page was at when it began.
      const marks = [...m.marks, ['arrived', m.arrived], ['first row', m.shown]].sort(
        (a, b) => a[1] - b[1],
      );
      const at = (t) => marks.filter(([, when]) => when <= t).pop()?.[0] ?? 'before the send';
      const since = marks.length ? marks[0][1] : 0;
      console.log(
        `20 MB trace (ms from the first step): ${m.marks.length} steps, arrived ${Math.round(m.arrived - since)}, ` +
          `first row ${Math.round(m.shown - since)}; gaps over 40 ms: ` +
          m.gaps
            .map(
              ([start, length]) => `${length} at ${Math.round(start - since)} after "${at(start)}"`,
            )
            .join(', '),
      );
    }
  }
  console.log(
    `20 MB JSON: ${clicks.length} clicks while it was decoded and drawn, handled after median ` +
      `${median(clicks).toFixed(1)} ms, max ${Math.max(...clicks).toFixed(1)} ms (target ≤ 100 ms); ` +
      `click command round trip median ${median(trips).toFixed(1)} ms, max ${Math.max(...trips).toFixed(1)} ms; ` +
      `longest main-thread stall (10 ms timer gap) per round ${fmt(longest)} ms; arrival to first row ${fmt(shown20)} ms`,
  );
} catch (e) {
  console.error(e);
  console.error(`the app's last output:\n${driver.output.slice(-3000)}`);
  status = 1;
} finally {
  await app?.close().catch(() => undefined);
  driver.stop();
  await user.appEnded().catch(() => undefined);
  await user.remove().catch(() => undefined);
  await echo.stop();
}
process.exit(status);
