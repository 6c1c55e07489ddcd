// Time from the desktop host's page load event to the first view (login page), warm starts.
// Needs a display and a D-Bus session, e.g. under Xvfb with dbus-run-session.
// Usage: node tools/bench-desktop-first-view.mjs [runs]
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { Driver } from '../../host/e2e/webdriver.mjs';
import { ROOT } from '../e2e/support/service.mjs';

const runs = Number(process.argv[2] ?? 5);
const binary = resolve(
  process.env.NODARA_BIN ?? join(process.env.BUILD_DIR ?? join(ROOT, 'build'), 'bin/nodara'),
);
const root = mkdtempSync(join(tmpdir(), 'nodara-bench-'));
const env = { ...process.env, NODARA_SKIP_SCHEME_REGISTRATION: '1' };
for (const [key, dir] of [
  ['HOME', 'home'],
  ['XDG_DATA_HOME', 'data'],
  ['XDG_CONFIG_HOME', 'config'],
  ['XDG_CACHE_HOME', 'cache'],
  ['XDG_RUNTIME_DIR', 'run'],
]) {
  env[key] = join(root, dir);
  mkdirSync(env[key], { recursive: true, mode: 0o700 });
}

async function ended() {
  for (let i = 0; i < 200; i++) {
    try {
      execFileSync('flock', ['-n', join(env.XDG_RUNTIME_DIR, 'dev.nodara.app.lock'), 'true']);
      return;
    } catch {
      await sleep(50);
    }
  }
}

const driver = await Driver.start(env);
const samples = [];
try {
  for (let i = 0; i <= runs; i++) {
    const app = await driver.newSession(binary, ['--automation']);
    await app.waitForShell();
    let value = null;
    for (let t = 0; t < 200 && value === null; t++) {
      value = await app.execute(`const mark = performance.getEntriesByName('nodara:first-view')[0];
        const nav = performance.getEntriesByType('navigation')[0];
        return mark && nav && nav.loadEventStart > 0 ? mark.startTime - nav.loadEventStart : null;`);
      if (value === null) await sleep(25);
    }
    await app.close();
    await ended();
    if (i > 0) samples.push(value); // the first start warms the caches
  }
} finally {
  driver.stop();
  await ended();
  try {
    rmSync(root, { recursive: true, force: true, maxRetries: 10 });
  } catch {
    // a last web process may still be writing its caches; the folder is in the temp dir
  }
}
samples.sort((a, b) => a - b);
console.log(`first view after load event (ms): ${samples.map((s) => s.toFixed(1)).join(' ')}`);
console.log(
  `median ${samples[Math.floor(samples.length / 2)].toFixed(1)} ms over ${runs} warm starts (negative: shown before load)`,
);
