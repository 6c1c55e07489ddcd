// A workspace of 1,000 projects in the web deployment served by the real companion service, in
// Debian's Chromium: switching to it until the first paint of its cards (target 200 ms), one
// search keystroke over the 1,000 until the results are redrawn (target 16 ms), and the frame
// rate while its card grid scrolls, read from a Chromium performance trace (target 60 frames a
// second). Figures only; nothing asserts on time.
// Usage: node tools/bench-workspace-view.mjs [rounds]
import { writeFileSync } from 'node:fs';
import { launchBrowser, uniqueEmail, logIn } from '../e2e/support/browser.mjs';
import { Service } from '../e2e/support/service.mjs';

const rounds = Number(process.argv[2] ?? 5);
const COUNT = 1000;
const PASSWORD = 'correct-horse-9';
const STACKS = ['angular', 'react', 'node', 'go', 'dotnet', 'docker', 'static', 'unknown'];

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const fmt = (xs) => xs.map((x) => x.toFixed(1)).join(' ');

/** Adds the two workspaces through the real stores; the big one ends up active. */
async function seed(page) {
  await page.waitForFunction(() => !!window.__nodaraDataLayer, null, { timeout: 30000 });
  await page.evaluate(
    async ({ count, stacks }) => {
      const { workspaces, projects } = window.__nodaraDataLayer;
      const small = workspaces.add('Small Workspace', 'box', 'green', 'One project');
      await projects.addProject({
        name: 'lonely-service',
        path: '',
        type: 'remote',
        icon: 'box',
        ide: 'none',
        workspaceId: small.id,
        stack: 'go',
        repoUrl: 'https://git.example/team/lonely.git',
      });
      const big = workspaces.add('Big Workspace', 'layers', 'blue', `${count} projects`);
      for (let i = 0; i < count; i++) {
        await projects.addProject({
          name: `service-${i}`,
          path: '',
          type: 'remote',
          icon: ['code', 'globe', 'database', 'box', 'zap'][i % 5],
          ide: 'none',
          workspaceId: big.id,
          stack: stacks[i % stacks.length],
          repoUrl: `https://git.example/team/service-${i}.git`,
          description: `Service number ${i}`,
        });
      }
    },
    { count: COUNT, stacks: STACKS },
  );
}

/** Clicks a workspace in the sidebar tree; resolves with the time to the frame that shows it. */
function switchTo(page, name, minCards) {
  return page.evaluate(
    ({ name, minCards }) =>
      new Promise((resolve) => {
        const entry = [...document.querySelectorAll('[data-testid=tree-workspace]')].find((e) =>
          e.textContent.includes(name),
        );
        const start = performance.now();
        entry.querySelector('.select').click();
        const poll = () => {
          const shown = document.querySelector('[data-testid=workspace-name]')?.textContent ?? '';
          const cards = document.querySelectorAll('app-project-card').length;
          // The frame after the render is the first paint of the switched-to workspace.
          if (shown.includes(name) && cards >= minCards)
            requestAnimationFrame(() => resolve(performance.now() - start));
          else requestAnimationFrame(poll);
        };
        poll();
      }),
    { name, minCards },
  );
}

/** Opens a view from the sidebar; resolves with the time to the frame that shows the cards. */
function openView(page, id, minCards) {
  return page.evaluate(
    ({ id, minCards }) =>
      new Promise((resolve) => {
        const start = performance.now();
        document.querySelector(`[data-testid="nav-${id}"]`).click();
        const poll = () => {
          if (document.querySelectorAll('app-project-card').length >= minCards)
            requestAnimationFrame(() => resolve(performance.now() - start));
          else requestAnimationFrame(poll);
        };
        poll();
      }),
    { id, minCards },
  );
}

/**
 * Types into the search box: from the input event to the results changed in the page (the filter
 * over every project and the redraw). Each text shows other results than the one before it.
 */
function typeSearch(page) {
  return page.evaluate(
    () =>
      new Promise((resolve) => {
        const input = document.querySelector('[data-testid=project-search]');
        const view = document.querySelector('app-search-view');
        const texts = ['s', 'se', 'service-1', 'service-12', 'service-123', 'go', 'number 4', '9'];
        const times = [];
        const type = (n) => {
          if (n >= texts.length) return resolve(times);
          const start = performance.now();
          const seen = new MutationObserver(() => {
            seen.disconnect();
            clearTimeout(stuck);
            times.push(performance.now() - start);
            requestAnimationFrame(() => setTimeout(() => type(n + 1), 0));
          });
          // A text that happens to leave the page as it was is skipped rather than waited for.
          const stuck = setTimeout(() => {
            seen.disconnect();
            type(n + 1);
          }, 2000);
          seen.observe(view, { childList: true, subtree: true, characterData: true });
          input.value = texts[n];
          input.dispatchEvent(new Event('input', { bubbles: true }));
        };
        type(0);
      }),
  );
}

/** Scrolls the card grid by a fixed step every frame for about three seconds. */
function scrollGrid(page) {
  return page.evaluate(
    () =>
      new Promise((resolve) => {
        const viewport = document.querySelector('[data-testid=project-grid]');
        viewport.scrollTop = 0;
        const stamps = [];
        performance.mark('bench-scroll-start');
        const step = (t) => {
          stamps.push(t);
          if (stamps.length > 180) {
            performance.mark('bench-scroll-end');
            return resolve({ stamps, height: viewport.scrollHeight, top: viewport.scrollTop });
          }
          viewport.scrollTop += 40;
          requestAnimationFrame(step);
        };
        requestAnimationFrame(step);
      }),
  );
}

const TASK_EVENTS = new Set(['RunTask', 'ThreadControllerImpl::RunTask']);

/** Frames the compositor drew and main-thread tasks over one frame, between the two marks. */
function traceFigures(trace) {
  const events = JSON.parse(trace.toString('utf8')).traceEvents ?? [];
  const mark = (name) => events.find((e) => e.name === name)?.ts;
  const from = mark('bench-scroll-start');
  const to = mark('bench-scroll-end');
  if (from === undefined || to === undefined) return null;
  const within = (e) => e.ts >= from && e.ts <= to;
  const threadNames = new Map(
    events.filter((e) => e.name === 'thread_name').map((e) => [`${e.pid}:${e.tid}`, e.args?.name]),
  );
  const main = (e) => threadNames.get(`${e.pid}:${e.tid}`) === 'CrRendererMain';
  const drawn = events.filter((e) => e.name === 'DrawFrame' && within(e));
  // Chromium names its top-level task event "RunTask" or "ThreadControllerImpl::RunTask".
  const tasks = events.filter(
    (e) => TASK_EVENTS.has(e.name) && e.ph === 'X' && main(e) && within(e),
  );
  const seconds = (to - from) / 1e6;
  return {
    seconds,
    frames: drawn.length,
    fps: drawn.length / seconds,
    longTasks: tasks.filter((t) => t.dur > 16_700).length,
    longestTask: Math.max(0, ...tasks.map((t) => t.dur / 1000)),
  };
}

const service = new Service();
await service.start();
const browser = await launchBrowser();
try {
  const email = uniqueEmail('bench-views');
  await service.verifiedAccount(email, PASSWORD);
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  await context.addInitScript(() => localStorage.setItem('nodara-e2e-data-layer', '1'));
  const page = await context.newPage();
  page.on('pageerror', (e) => console.error('page error:', e.message));
  await page.goto(service.url);
  await logIn(page, email, PASSWORD);
  await page.locator('app-main-layout').waitFor({ timeout: 30000 });
  const seedStart = Date.now();
  await seed(page);
  console.log(`seeded ${COUNT} projects in ${((Date.now() - seedStart) / 1000).toFixed(1)} s`);

  await openView(page, 'workspaces', 2);
  const switches = [];
  const fromHome = [];
  for (let r = 0; r <= rounds; r++) {
    await switchTo(page, 'Small Workspace', 1);
    const ms = await switchTo(page, 'Big Workspace', 2);
    await openView(page, 'home', 0);
    const viewMs = await openView(page, 'workspaces', 2);
    // The first round also fetched code and warmed the page.
    if (r > 0) {
      switches.push(ms);
      fromHome.push(viewMs);
    }
  }
  console.log(
    `switch to the 1,000-project workspace in the sidebar, to first paint (ms): ${fmt(switches)} — median ${median(switches).toFixed(1)} (target 200)`,
  );
  console.log(
    `open the workspace view of 1,000 projects from home, to first paint (ms): ${fmt(fromHome)} — median ${median(fromHome).toFixed(1)} (target 200)`,
  );

  const scrolls = [];
  for (let r = 0; r < Math.min(rounds, 3); r++) {
    await browser.startTracing(page, {
      categories: [
        'devtools.timeline',
        'disabled-by-default-devtools.timeline.frame',
        'blink.user_timing',
        'toplevel',
      ],
    });
    const inPage = await scrollGrid(page);
    const trace = await browser.stopTracing();
    if (process.env.BENCH_TRACE_OUT)
      writeFileSync(`${process.env.BENCH_TRACE_OUT}-${r}.json`, trace);
    const figures = traceFigures(trace);
    const intervals = inPage.stamps.slice(1).map((t, i) => t - inPage.stamps[i]);
    const rafFps = (1000 * intervals.length) / (inPage.stamps.at(-1) - inPage.stamps[0]);
    scrolls.push({ figures, rafFps, slowest: Math.max(...intervals), top: inPage.top });
  }
  for (const s of scrolls) {
    const f = s.figures;
    console.log(
      `scroll of the 1,000-card grid (to ${Math.round(s.top)} px): ` +
        (f
          ? `trace: ${f.frames} frames drawn in ${f.seconds.toFixed(2)} s = ${f.fps.toFixed(1)} fps, ` +
            `${f.longTasks} main-thread tasks over 16.7 ms (longest ${f.longestTask.toFixed(1)} ms); `
          : 'trace: marks not found; ') +
        `page: ${s.rafFps.toFixed(1)} frames a second, slowest frame ${s.slowest.toFixed(1)} ms (target 60 fps)`,
    );
  }

  await page.keyboard.press('Control+k');
  await page.locator('[data-testid=project-search]').waitFor();
  await page.waitForFunction(() => document.querySelectorAll('app-project-card').length > 0);
  const keystrokes = [];
  for (let r = 0; r < rounds; r++) keystrokes.push(...(await typeSearch(page)));
  console.log(
    `search keystroke over ${COUNT + 1} projects, input to results redrawn (ms): median ${median(keystrokes).toFixed(1)}, max ${Math.max(...keystrokes).toFixed(1)} over ${keystrokes.length} keystrokes (target 16)`,
  );
  await context.close();
} finally {
  await browser.close();
  await service.stop();
  await service.dispose?.();
}
