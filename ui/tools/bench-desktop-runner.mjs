// The project runner in the desktop app (Xvfb, private keyring, a restored session, no service):
//  - flood: a child writing FLOOD_LINES (200,000) lines as fast as it can; every line must reach
//    its tab's buffer or be counted as trimmed; meanwhile real clicks (WebDriver) on the terminal
//    panel measure how long the page takes to handle one (target 100 ms); the web process's
//    memory before and after shows whether it stays bounded;
//  - stop: Stop to the whole process tree gone, from /proc (target 2.5 s);
//  - start: runProject to the spawn request reaching the shell, the runner's own work (target 50 ms).
// Usage: node tools/bench-desktop-runner.mjs [rounds]
import { cpSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { binary, makeUser } from '../../host/e2e/user-env.mjs';
import { Driver } from '../../host/e2e/webdriver.mjs';

const rounds = Number(process.argv[2] ?? 5);
const floodLines = Number(process.env.FLOOD_LINES ?? 200000);
const fixtures = resolve(import.meta.dirname, '../e2e/fixtures');
const user = makeUser({ FLOOD_LINES: String(floodLines) });
const data = join(user.env.XDG_DATA_HOME, 'dev.nodara.app');
mkdirSync(data, { recursive: true });
writeFileSync(
  join(data, 'nodara_auth.bin'),
  JSON.stringify({
    current_user: {
      id: 'bench-runner',
      email: 'bench@example.com',
      name: 'Bench',
      avatarUrl: null,
      provider: 'local',
      globalRole: 'user',
    },
  }),
);

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const alive = (pid) => {
  try {
    return !/^\S+ \(.*\) Z/.test(readFileSync(`/proc/${pid}/stat`, 'utf8'));
  } catch {
    return false;
  }
};
function pss(pattern) {
  let kib = 0;
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (!pattern.test(readFileSync(`/proc/${entry}/comm`, 'utf8'))) continue;
      const env = readFileSync(`/proc/${entry}/environ`, 'utf8');
      if (!env.includes(user.root)) continue;
      kib += Number(
        /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${entry}/smaps_rollup`, 'utf8'))[1],
      );
    } catch {
      // not ours, or gone
    }
  }
  return kib / 1024;
}

const driver = await Driver.start(user.env);
const app = await driver.newSession(binary, ['--automation']);
let status = 0;
try {
  await app.waitForShell();
  await app.execute(`localStorage.setItem('nodara-e2e-data-layer', '1'); location.reload();`);
  await app.waitForShell();
  await app.waitFor('!!window.__nodaraDataLayer && !!window.__nodaraRunner', 'the test handles');
  const run = async (body, args = []) => {
    const a = await app.executeAsync(
      `const done = arguments[arguments.length - 1];
       const dl = window.__nodaraDataLayer; const rn = window.__nodaraRunner;
       Promise.resolve().then(() => ${body}).then((v) => done({ ok: true, v: v ?? null }),
         (e) => done({ ok: false, e: String(e) }));`,
      args,
    );
    if (!a.ok) throw new Error(`${body}: ${a.e}`);
    return a.v;
  };
  await run('dl.projects.awaitHydration()');
  const add = async (name, fixture) => {
    const folder = join(user.env.HOME, 'code', name);
    cpSync(join(fixtures, fixture), folder, { recursive: true });
    const p = await run(
      `dl.projects.addProject({ name: arguments[0], path: arguments[1], type: 'local', icon: 'code', stack: 'node', ide: 'none' })`,
      [name, folder],
    );
    return { ...p, folder };
  };

  // ---- flood ----
  const flood = await add('flood', 'runner-flood');
  await run(
    `(() => {
    window.__seen = { all: 0, flood: 0 };
    rn.runner.logs$.subscribe((l) => { if (l.projectId === arguments[0]) { window.__seen.all++;
      if (l.text.startsWith('flood ')) window.__seen.flood++; } });
    const flush = rn.buffers.flush.bind(rn.buffers);
    window.__flushMs = [];
    window.__renderMs = [];
    rn.buffers.flush = () => {
      const t = performance.now(); const had = rn.buffers.queued; flush(); window.__flushMs.push(performance.now() - t);
      // Through the next frame (change detection, layout, paint), when there was something to draw.
      if (had) requestAnimationFrame(() => setTimeout(() => window.__renderMs.push(performance.now() - t)));
    };
    document.addEventListener('click', (e) => {
      if (e.target.closest?.('app-terminal-panel .foot')) (window.__clicks ??= []).push({ at: Date.now(), queued: performance.now() - e.timeStamp });
    }, true);
    // The page's longest stalls: a timer that should fire every 10 ms and the gaps between its runs.
    window.__stalls = [];
    let last = performance.now();
    window.__stallTimer = setInterval(() => { const now = performance.now(); if (now - last > 50) window.__stalls.push(now - last); last = now; }, 10);
  })()`,
    [flood.id],
  );
  const webBefore = pss(/WebKitWebProces/);
  await run('dl.projects.runProject(arguments[0])', [flood.id]);
  await app.waitFor(
    `document.querySelector('app-terminal-panel .tab[data-tab-id="${flood.id}"]')`,
    'the tab',
  );
  await app.execute(
    `document.querySelector('app-terminal-panel .tab[data-tab-id="${flood.id}"]').click()`,
  );
  const footer = await app.cmd('POST', '/element', {
    using: 'css selector',
    value: 'app-terminal-panel .foot',
  });
  const footerId = Object.values(footer)[0];
  const t0 = Date.now();
  const sentAt = [];
  for (;;) {
    const seen = await app.execute('return window.__seen');
    if (seen.flood >= floodLines + 1) break; // "flood done" too
    if (Date.now() - t0 > 300_000)
      throw new Error(`the flood did not arrive: ${JSON.stringify(seen)}`);
    sentAt.push(Date.now());
    await app.cmd('POST', `/element/${footerId}/click`, {});
    await sleep(100);
  }
  const floodMs = Date.now() - t0;
  const tally = await run(
    `(rn.buffers.flush(), (() => { const b = rn.buffers.buffer(arguments[0]);
      clearInterval(window.__stallTimer);
      return { kept: b.lines.length, trimmed: b.trimmed, seen: window.__seen, clicks: window.__clicks ?? [], flushMs: window.__flushMs, renderMs: window.__renderMs,
        stalls: window.__stalls, last: b.lines.at(-1)?.plain }; })())`,
    [flood.id],
  );
  // The same clicks on the idle page: what the driver's own round trip adds to each.
  const idleSent = [];
  const idleFrom = tally.clicks.length;
  for (let i = 0; i < 7; i++) {
    idleSent.push(Date.now());
    await app.cmd('POST', `/element/${footerId}/click`, {});
    await sleep(100);
  }
  const idleClicks = (await app.execute('return window.__clicks')).slice(idleFrom);
  const idleMs = idleClicks.map((c, i) => c.at - idleSent[i]);
  const accounted = tally.kept + tally.trimmed;
  // Each click from the moment the driver sent it to the page's handler (the same clock on one
  // machine): what a user waits for; and the part of it the event waited inside the page.
  const clickMs = tally.clicks.map((c, i) => c.at - sentAt[i]);
  const queuedMs = tally.clicks.map((c) => c.queued);
  const webAfter = pss(/WebKitWebProces/);
  const hostAfter = pss(/^nodara\n?$/);
  console.log(
    `flood: ${floodLines} lines in ${(floodMs / 1000).toFixed(1)} s; buffer ${tally.kept} + trimmed ${tally.trimmed} = ${accounted} of ${tally.seen.all} published (${accounted === tally.seen.all ? 'all accounted' : 'MISSING'}), last "${tally.last}"`,
  );
  console.log(
    `click handling during the flood: ${clickMs.length} clicks, sent to handled median ${median(clickMs).toFixed(1)} ms, max ${Math.max(...clickMs).toFixed(1)} ms (target 100); inside the page median ${median(queuedMs).toFixed(1)} ms, max ${Math.max(...queuedMs).toFixed(1)} ms`,
  );
  console.log(
    `  the same click on the idle page: sent to handled median ${median(idleMs).toFixed(1)} ms, max ${Math.max(...idleMs).toFixed(1)} ms (the driver's own share)`,
  );
  const stalls = tally.stalls;
  console.log(
    `page stalls over 50 ms during the flood: ${stalls.length}, over 100 ms: ${stalls.filter((g) => g > 100).length}, longest ${Math.max(0, ...stalls).toFixed(0)} ms`,
  );
  console.log(
    `buffer flushes: ${tally.flushMs.length}, median ${median(tally.flushMs).toFixed(1)} ms, max ${Math.max(...tally.flushMs).toFixed(1)} ms (rendering not included); through the next frame drawn: median ${median(tally.renderMs).toFixed(1)} ms, max ${Math.max(...tally.renderMs).toFixed(1)} ms`,
  );
  console.log(
    `web process PSS: ${webBefore.toFixed(1)} MiB before, ${webAfter.toFixed(1)} MiB after the flood; host process ${hostAfter.toFixed(1)} MiB`,
  );
  // Garbage is fine as long as it is reclaimed: the same figure once the page has been idle.
  await sleep(Number(process.env.SETTLE_MS ?? 15000));
  console.log(
    `web process PSS ${(Number(process.env.SETTLE_MS ?? 15000) / 1000).toFixed(0)} s after the flood: ${pss(/WebKitWebProces/).toFixed(1)} MiB`,
  );
  if (accounted !== tally.seen.all || tally.seen.flood < floodLines) status = 1;
  await run('dl.projects.stopProject(arguments[0])', [flood.id]);

  // ---- start and stop ----
  const demo = await add('demo', 'runner-node');
  const starts = [];
  const startSteps = [];
  const stops = [];
  for (let r = 0; r < rounds; r++) {
    // The spawn request leaves right after the runner logs the command line it starts.
    // Steps from the runner's log lines: package.json read, orphan clean-up done, spawn answered.
    const start = await run(
      `(() => {
      const at = {};
      const marks = { script: '[nodara] 🧠 ', cleaned: '[nodara] ▶ Starting', spawn: '[nodara] $ ', spawned: '[nodara] ⏳ ' };
      const sub = rn.runner.logs$.subscribe((l) => {
        if (l.projectId !== arguments[0]) return;
        for (const [k, p] of Object.entries(marks)) if (at[k] === undefined && l.text.startsWith(p)) at[k] = performance.now();
      });
      const runProject = rn.runner.runProject;
      rn.runner.runProject = function (...a) { at.runner ??= performance.now(); return runProject.apply(this, a); };
      const t = performance.now();
      return dl.projects.runProject(arguments[0]).then(() => {
        sub.unsubscribe(); rn.runner.runProject = runProject;
        return Object.fromEntries(Object.entries(at).map(([k, v]) => [k, v - t]));
      });
    })()`,
      [demo.id],
    );
    starts.push(start.spawn);
    startSteps.push(start);
    let started;
    for (let i = 0; i < 600; i++) {
      try {
        started = JSON.parse(readFileSync(join(demo.folder, 'started.json'), 'utf8'));
        if (alive(started.server) && alive(started.helper)) break;
      } catch {
        // not written yet
      }
      started = undefined;
      await sleep(50);
    }
    if (!started) throw new Error('the demo server never started');
    const t = Date.now();
    await run('dl.projects.stopProject(arguments[0])', [demo.id]);
    while (alive(started.server) || alive(started.helper)) {
      if (Date.now() - t > 10_000) throw new Error('the tree survived Stop for 10 s');
      await sleep(5);
    }
    stops.push(Date.now() - t);
    writeFileSync(join(demo.folder, 'started.json'), '');
  }
  console.log(
    `start to spawn (runner's own work, no secrets): median ${median(starts).toFixed(1)} ms, max ${Math.max(...starts).toFixed(1)} ms over ${rounds} (target 50)`,
  );
  const step = (k) => median(startSteps.map((s) => s[k] ?? NaN)).toFixed(1);
  console.log(
    `  median since Start: runner entered ${step('runner')} ms, package.json read ${step('script')} ms, orphans cleaned ${step('cleaned')} ms, spawn sent ${step('spawn')} ms, spawn answered ${step('spawned')} ms`,
  );
  console.log(
    `stop to whole tree gone: median ${median(stops)} ms, max ${Math.max(...stops)} ms over ${rounds} (target 2500)`,
  );
} catch (e) {
  console.error(e);
  status = 1;
} finally {
  await app.close().catch(() => undefined);
  driver.stop();
  await user.appEnded().catch(() => undefined);
  await user.remove().catch(() => undefined);
}
process.exit(status);
