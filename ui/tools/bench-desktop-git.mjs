// The source control view inside the desktop host (Xvfb, private keyring, a restored session, no
// service), with real repositories:
//  - REPOS (100) clones of a local bare upstream, each with a changed file and a commit to push:
//    the panel's status scan of all of them (the "Force refresh status" button until every card
//    holds its changes and ahead/behind) against the sum of the same native calls
//    (git_get_changes, git_get_sync_status) made directly, one after another, from the page
//    (target: ≤ 1.2 ×);
//  - a 5,000-line diff: from the double click on its row to its first rows on screen
//    (target 200 ms), then the longest scroll step while it is scrolled through (the offset set
//    to the rows of that offset drawn);
//  - the same diff scrolled fast as a user does it (real X input through xdotool: wheel notches,
//    a drag of the scroll bar, Page Down / End / Home) and filmed from the screen (ffmpeg,
//    60 frames a second): of the frames the app painted while it moved, the share whose diff box
//    is fully drawn (no band of a row's height or more left blank). This is what reaches the
//    screen, not what the page holds.
// Usage: node tools/bench-desktop-git.mjs [rounds]
import { execFileSync } from 'node:child_process';
import { appendFileSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { binary, makeUser } from '../../host/e2e/user-env.mjs';
import { Driver } from '../../host/e2e/webdriver.mjs';
import { canFilm, film, windowOrigin, xdotool } from './screen-frames.mjs';

const rounds = Number(process.argv[2] ?? 5);
const repoCount = Number(process.env.REPOS ?? 100);
// Every other line of the long file changed: each pair gives a removed, an added and a context
// line, so 3,334 lines make a diff of about 5,000.
const DIFF_LINES = 5000;
const LONG_FILE_LINES = Math.ceil(DIFF_LINES / 1.5);
const IDENTITY = {
  GIT_AUTHOR_NAME: 'Bench',
  GIT_AUTHOR_EMAIL: 'bench@example.com',
  GIT_COMMITTER_NAME: 'Bench',
  GIT_COMMITTER_EMAIL: 'bench@example.com',
  GIT_CONFIG_NOSYSTEM: '1',
  GIT_CONFIG_GLOBAL: '/dev/null',
};
const user = makeUser(IDENTITY);
const git = (cwd, ...args) =>
  execFileSync('git', args, { cwd, env: { ...process.env, ...IDENTITY }, encoding: 'utf8' });
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const fmt = (xs) => `[${xs.map((x) => x.toFixed(0)).join(' ')}]`;
const progress = (text) => process.stderr.write(`[bench] ${text}\n`);

// ---- repositories ----
progress(`making ${repoCount} clones`);
const code = join(user.env.HOME, 'code');
mkdirSync(code, { recursive: true });
const upstream = join(user.root, 'upstream.git');
git(user.root, 'init', '-q', '--bare', '-b', 'main', upstream);
const seed = join(user.root, 'seed');
git(user.root, 'clone', '-q', upstream, seed);
git(seed, 'checkout', '-q', '-b', 'main');
const original = Array.from({ length: LONG_FILE_LINES }, (_, i) => `line ${i} of the long file`);
writeFileSync(join(seed, 'long.txt'), `${original.join('\n')}\n`);
writeFileSync(join(seed, 'a.txt'), 'a\n');
git(seed, 'add', '.');
git(seed, 'commit', '-q', '-m', 'first');
git(seed, 'push', '-q', '-u', 'origin', 'main');
const folders = [];
for (let i = 0; i < repoCount; i++) {
  const folder = join(code, `repo-${String(i).padStart(3, '0')}`);
  git(code, 'clone', '-q', upstream, folder);
  appendFileSync(join(folder, 'a.txt'), `local ${i}\n`);
  git(folder, 'commit', '-q', '-am', `local ${i}`);
  appendFileSync(join(folder, 'a.txt'), 'uncommitted\n');
  folders.push(folder);
}
// The first repository's long file: every other line changed.
writeFileSync(
  join(folders[0], 'long.txt'),
  `${original.map((l, i) => (i % 2 ? `${l} (changed)` : l)).join('\n')}\n`,
);

const data = join(user.env.XDG_DATA_HOME, 'dev.nodara.app');
mkdirSync(data, { recursive: true });
writeFileSync(
  join(data, 'nodara_auth.bin'),
  JSON.stringify({
    current_user: {
      id: 'bench-git',
      email: 'bench@example.com',
      name: 'Bench',
      avatarUrl: null,
      provider: 'local',
      globalRole: 'user',
    },
  }),
);

const driver = await Driver.start(user.env);
let app;
let status = 0;
try {
  app = await driver.newSession(binary, ['--automation']);
  await app.waitForShell();
  await app.execute(`localStorage.setItem('nodara-e2e-data-layer', '1'); location.reload();`);
  await app.waitForShell();
  await app.waitFor('!!window.__nodaraDataLayer', 'the data-layer handle');
  // Work in the page runs as a job the bench polls for (bounded, with what it waits for), so a
  // long scan is not cut by the driver's script timeout and a stuck one says where it stuck.
  // Waits inside the page poll on timers: the window under Xvfb may get no animation frames.
  const job = async (body, args, what, limitMs = 120_000) => {
    await app.execute(
      `const id = arguments[arguments.length - 1];
       window.__jobs ??= {};
       window.__jobs[id] = { done: false };
       window.__benchWait ??= (test, ms, what) => new Promise((resolve, reject) => {
         const end = performance.now() + ms;
         const poll = () => { const v = test(); if (v) resolve(v);
           else if (performance.now() > end) reject(new Error('timed out after ' + ms / 1000 + ' s waiting for ' + what));
           else setTimeout(poll, 1); };
         poll(); });
       const dl = window.__nodaraDataLayer; const shell = window.__NODARA_SHELL__;
       const args = [...arguments];
       (async function () { ${body} }).apply(null, args)
         .then((v) => (window.__jobs[id] = { done: true, ok: true, v: v ?? null }),
               (e) => (window.__jobs[id] = { done: true, ok: false, e: String(e) }));`,
      [...args, what],
    );
    const t0 = Date.now();
    for (;;) {
      const state = await app.execute('return window.__jobs[arguments[0]]', [what]);
      if (state?.done) {
        if (!state.ok) throw new Error(`${what}: ${state.e}`);
        return state.v;
      }
      if (Date.now() - t0 > limitMs)
        throw new Error(`timed out after ${limitMs / 1000} s waiting for ${what}`);
      await sleep(20);
    }
  };
  await job(
    'await dl.workspaces.awaitHydration(); await dl.projects.awaitHydration();',
    [],
    'the stores',
  );
  progress(`adding ${repoCount} projects`);
  await job(
    `for (const [i, path] of arguments[0].entries())
       await dl.projects.addProject({ name: 'repo-' + String(i).padStart(3, '0'), path, type: 'local', icon: 'code', stack: 'unknown', ide: 'none' });`,
    [folders],
    `${repoCount} projects added`,
  );
  await app.waitFor(
    `(() => { document.querySelector('[data-testid=nav-git]')?.click();
       return document.querySelectorAll('app-git-panel [data-testid=git-repo]').length === ${repoCount}; })()`,
    `${repoCount} repository cards`,
  );
  progress('git view open; waiting for its first scan');
  // Let the scan that follows the view's opening finish first.
  await job(
    `await window.__benchWait(() => document.querySelector('[data-testid=git-refresh-all]')?.disabled === true, 30000, 'the first scan to start');
     await window.__benchWait(() => document.querySelector('[data-testid=git-refresh-all]')?.disabled === false, 180000, 'the first scan to end');`,
    [],
    'the first scan',
    240_000,
  );

  // The panel's scan: click to the button enabled again (every card's data read); the button
  // turns disabled at the scan's start, so the end is only looked for once that was seen.
  const scanMs = [];
  const directMs = [];
  for (let r = 0; r <= rounds; r++) {
    progress(`scan round ${r}${r === 0 ? ' (warm-up)' : ''}`);
    // The two are taken side by side, in turn first, so a machine whose load drifts weighs on
    // both alike; each round's own ratio is kept as well.
    const scanPanel = () =>
      job(
        `const b = document.querySelector('[data-testid=git-refresh-all]');
       const t0 = performance.now();
       b.click();
       await window.__benchWait(() => b.disabled, 10000, 'the scan to start');
       await window.__benchWait(() => !b.disabled, 180000, 'the scan to end');
       return performance.now() - t0;`,
        [],
        `the panel's scan, round ${r}`,
        240_000,
      );
    const scanDirect = () =>
      job(
        `const t0 = performance.now();
       for (const path of arguments[0]) {
         await shell.invoke('git_get_changes', { path });
         await shell.invoke('git_get_sync_status', { path });
       }
       return performance.now() - t0;`,
        [folders],
        `the direct native calls, round ${r}`,
        240_000,
      );
    const panel = r % 2 ? await scanPanel() : undefined;
    const direct = await scanDirect();
    const panelMs = panel ?? (await scanPanel());
    if (r === 0) continue; // warm-up
    scanMs.push(panelMs);
    directMs.push(direct);
  }
  const ratios = scanMs.map((ms, i) => ms / directMs[i]);
  console.log(
    `git view, status of ${repoCount} repositories: panel scan median ${median(scanMs).toFixed(0)} ms ${fmt(scanMs)}; ` +
      `the same native calls made directly ${median(directMs).toFixed(0)} ms ${fmt(directMs)}; ` +
      `ratio of the medians ${(median(scanMs) / median(directMs)).toFixed(2)}, median of the rounds' ratios ` +
      `${median(ratios).toFixed(2)} [${ratios.map((x) => x.toFixed(2)).join(' ')}] (target ≤ 1.2)`,
  );

  // The long diff: double click to its first rows, then a scroll to the end.
  progress('the long diff');
  await app.execute(
    `const card = [...document.querySelectorAll('app-git-panel [data-testid=git-repo]')].find((c) => c.querySelector('.repo-name').textContent.trim() === 'repo-000');
     card.scrollIntoView(); card.querySelector('.repo-head').click();`,
  );
  await app.waitFor(
    `[...document.querySelectorAll('app-git-panel [data-testid=git-changes] .file .name')].some((n) => n.textContent === 'long.txt')`,
    'the long file in the card',
  );
  const shownMs = [];
  const stepMs = [];
  const typicalMs = [];
  const slowSteps = [];
  const lines = [];
  for (let r = 0; r <= rounds; r++) {
    const m = await job(
      `// Another file first, so the long diff is drawn anew each round.
       const rows = [...document.querySelectorAll('app-git-panel [data-testid=git-changes] .file')];
       const other = rows.find((r) => r.querySelector('.name').textContent === 'a.txt');
       const long = rows.find((r) => r.querySelector('.name').textContent === 'long.txt');
       other.dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
       await window.__benchWait(() => document.querySelector('app-git-diff-viewer .file')?.textContent === 'a.txt' &&
         [...document.querySelectorAll('app-git-diff-viewer .row')].some((r) => r.textContent.includes('uncommitted')), 20000, 'the diff of a.txt');
       const t0 = performance.now();
       long.dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
       await window.__benchWait(() => document.querySelector('app-git-diff-viewer .file')?.textContent === 'long.txt' &&
         [...document.querySelectorAll('app-git-diff-viewer .row')].some((r) => r.textContent.includes('(changed)')), 20000, 'the rows of the long diff');
       const shown = performance.now() - t0;
       // Scrolled through 400 px at a time: each step from setting the offset to the rows of
       // that offset on screen (the virtual list redraws them), the longest step kept.
       const viewport = document.querySelector('app-git-diff-viewer [data-testid=diff-body]');
       const total = viewport.scrollHeight;
       const steps = [];
       const box = viewport.getBoundingClientRect();
       const middle = () => document.elementFromPoint(box.left + 40, box.top + box.height / 2)?.closest('.row');
       let before = middle();
       for (let y = 400; y < total - viewport.clientHeight; y += 400) {
         const s0 = performance.now();
         viewport.scrollTop = y;
         // The row under the viewport's middle is a drawn row, and another than before.
         const now = await window.__benchWait(() => { const r = middle(); return r && r !== before && r.textContent !== before?.textContent ? r : null; },
           5000, 'the rows at offset ' + y);
         steps.push(performance.now() - s0);
         before = now;
       }
       steps.sort((a, b) => a - b);
       return { shown, worst: steps[steps.length - 1], typical: steps[Math.floor(steps.length / 2)],
         slow: steps.filter((ms) => ms > 50).length, count: steps.length, rows: Math.round(total / 20) };`,
      [],
      `the long diff, round ${r}`,
    );
    if (r === 0) continue;
    shownMs.push(m.shown);
    stepMs.push(m.worst);
    typicalMs.push(m.typical);
    slowSteps.push(`${m.slow}/${m.count}`);
    lines.push(m.rows);
  }
  console.log(
    `${lines[0]}-line diff: double click to first rows median ${median(shownMs).toFixed(1)} ms ${fmt(shownMs)} (target ≤ 200 ms); ` +
      `longest scroll step (offset set to its rows drawn), per round ${fmt(stepMs)} ms; ` +
      `median step per round ${fmt(typicalMs)} ms; steps over 50 ms per round [${slowSteps.join(' ')}]`,
  );

  // The long diff scrolled fast by real input, filmed from the screen.
  if (!canFilm()) {
    console.log('fast scroll on screen: skipped (ffmpeg or xdotool is missing)');
  } else {
    const origin = windowOrigin('Nodara');
    const box = await app.execute(
      `const b = document.querySelector('app-git-diff-viewer [data-testid=diff-body]').getBoundingClientRect();
       return { x: b.left, y: b.top, w: b.width, h: b.height };`,
    );
    // The box without its scroll bar.
    const region = {
      x: Math.round(origin.x + box.x),
      y: Math.round(origin.y + box.y),
      w: Math.floor(box.w) - 20,
      h: Math.floor(box.h) - 4,
    };
    const middle = [region.x + Math.round(region.w / 2), region.y + Math.round(region.h / 2)];
    const thumb = [Math.round(origin.x + box.x + box.w - 6), region.y + 12];
    const gestures = [
      {
        name: 'wheel, 20 notches down then up at 40 a second',
        seconds: 3,
        act: async () => {
          xdotool('mousemove', ...middle);
          xdotool('click', '--repeat', 20, '--delay', 25, 5);
          await sleep(300);
          xdotool('click', '--repeat', 20, '--delay', 25, 4);
        },
      },
      {
        name: 'scroll-bar thumb dragged 480 px down and back in 12 px moves',
        seconds: 4,
        act: async () => {
          xdotool('mousemove', ...thumb);
          xdotool('mousedown', 1);
          for (const dy of [12, -12]) {
            for (let i = 0; i < 40; i++) {
              xdotool('mousemove_relative', '--', 0, dy);
              await sleep(16);
            }
          }
          xdotool('mouseup', 1);
        },
      },
      {
        name: 'Page Down ×12, End, Home',
        seconds: 3,
        act: async () => {
          xdotool('mousemove', ...middle);
          xdotool('click', 1);
          xdotool('key', '--repeat', 12, '--delay', 40, 'Page_Down');
          xdotool('key', 'End');
          await sleep(300);
          xdotool('key', 'Home');
        },
      },
    ];
    // A frame is fully drawn when no band of the box as tall as a row (20 px) and a bit is blank.
    const BLANK_PX = 24;
    const filmFile = join(user.root, 'frames.gray');
    const results = gestures.map(() => ({ painted: 0, drawn: 0, rounds: [] }));
    for (let r = 1; r <= rounds; r++) {
      for (const [i, gesture] of gestures.entries()) {
        progress(`fast scroll on screen, round ${r}: ${gesture.name}`);
        await app.execute(
          `document.querySelector('app-git-diff-viewer [data-testid=diff-body]').scrollTop = 0`,
        );
        await sleep(300);
        const frames = await film(region, gesture.seconds, filmFile, gesture.act);
        const painted = frames.filter((f) => f.changed);
        const drawn = painted.filter((f) => f.blankPx <= BLANK_PX).length;
        results[i].painted += painted.length;
        results[i].drawn += drawn;
        results[i].rounds.push(`${drawn}/${painted.length}`);
      }
    }
    console.log(
      `${lines[0]}-line diff scrolled fast by real input, filmed at 60 frames a second: frames painted ` +
        `while moving that show the diff box fully drawn: ` +
        gestures
          .map(
            (g, i) =>
              `${g.name}: ${((100 * results[i].drawn) / Math.max(1, results[i].painted)).toFixed(0)}% ` +
              `(per round [${results[i].rounds.join(' ')}])`,
          )
          .join('; '),
    );
  }
} catch (e) {
  console.error(e);
  console.error(`the app's last output:\n${driver.output.slice(-3000)}`);
  status = 1;
} finally {
  await app?.close().catch(() => undefined);
  driver.stop();
  await user.appEnded().catch(() => undefined);
  await user.remove().catch(() => undefined);
}
process.exit(status);
