// Idle memory of the desktop app on the main layout of a restored session: PSS of nodara and every
// process under it (web, network and other helpers), SETTLE seconds after the first view; then
// the same once every sidebar view was shown twice.
// Needs a display, e.g. under Xvfb (scripts/lib.sh). Usage: node tools/bench-desktop-idle-memory.mjs
import { spawn } from 'node:child_process';
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { binary, makeUser } from '../../host/e2e/user-env.mjs';
import { Driver } from '../../host/e2e/webdriver.mjs';

const settle = Number(process.env.SETTLE ?? 10);
const user = makeUser({ NODARA_TRACE_STARTUP: '1' });
const folder = join(user.env.XDG_DATA_HOME, 'dev.nodara.app');
mkdirSync(folder, { recursive: true });
// A restored session needs only the saved user to show the main layout; no service is asked.
writeFileSync(
  join(folder, 'nodara_auth.bin'),
  JSON.stringify({
    current_user: {
      id: 'bench-1',
      email: 'bench@example.com',
      name: 'Bench',
      avatarUrl: null,
      provider: 'local',
      globalRole: 'user',
    },
  }),
);

// PSS of `root` and every process under it (but `skip`), printed one line each; returns the sum.
function measure(root, label, skip = new Set()) {
  const parents = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      // ended meanwhile
    }
  }
  const tree = new Set([root]);
  for (let grew = true; grew;) {
    grew = false;
    for (const [pid, ppid] of parents)
      if (tree.has(ppid) && !tree.has(pid)) {
        tree.add(pid);
        grew = true;
      }
  }
  // PSS splits each shared page among the processes that map it: another WebKit app running beside
  // this one (a second instance, a test) makes the figure look smaller than this app alone costs.
  const others = [...parents.keys()].filter((pid) => {
    if (tree.has(pid)) return false;
    try {
      return readFileSync(`/proc/${pid}/comm`, 'utf8').startsWith('WebKit');
    } catch {
      return false;
    }
  });
  if (others.length) {
    console.log(
      `  caution: ${others.length} other WebKit processes run beside it; their shared pages lower this figure`,
    );
  }
  let total = 0;
  for (const pid of tree) {
    if (skip.has(pid)) continue;
    try {
      const kib = Number(
        /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))[1],
      );
      const name = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
      console.log(`  ${name.padEnd(20)} ${(kib / 1024).toFixed(1)} MiB`);
      total += kib;
    } catch {
      // ended meanwhile
    }
  }
  console.log(`${label}: ${(total / 1024).toFixed(1)} MiB`);
  return total;
}

const child = spawn(binary, [], { env: user.env, stdio: ['ignore', 'ignore', 'pipe'] });
await new Promise((resolve, reject) => {
  let text = '';
  const timer = setTimeout(() => reject(new Error('the app never answered its first call')), 60000);
  child.stderr.on('data', (d) => {
    text += d;
    if (text.includes('first call answered')) {
      clearTimeout(timer);
      resolve();
    }
  });
});
await sleep(settle * 1000);

measure(child.pid, `idle PSS on the main layout, all processes, after ${settle} s (target 200)`);
child.kill('SIGTERM');
await user.appEnded();

// The same app once every sidebar view was shown twice: the memory a user's session works in
// (what start-up alone needed was given back; what the views use comes back as they are shown).
const driver = await Driver.start(user.env);
try {
  const app = await driver.newSession(binary, ['--automation']);
  await app.waitForShell();
  await app.waitFor('document.querySelector("app-main-layout")', 'the main layout');
  await sleep(settle * 1000);
  const ids = await app.execute(
    'return [...document.querySelectorAll("[data-testid^=nav-]")].map((b) => b.dataset.testid)',
  );
  for (let round = 0; round < 2; round++) {
    for (const id of ids) {
      await app.execute(`document.querySelector('[data-testid="${id}"]').click()`);
      await sleep(700);
    }
  }
  await sleep(3000);
  measure(
    driver.proc.pid,
    `PSS after showing each of the ${ids.length} sidebar views twice, all processes`,
    new Set([driver.proc.pid]),
  );
  await app.close();
} finally {
  driver.stop();
  await user.appEnded().catch(() => undefined);
  await user.remove();
}
