// Time from the desktop host's page load event to the first view (login page), warm starts.
// Needs a display and a D-Bus session, e.g. under Xvfb with dbus-run-session.
// Usage: node tools/bench-desktop-first-view.mjs [runs]
import { setTimeout as sleep } from 'node:timers/promises';
import { binary, makeUser } from '../../host/e2e/user-env.mjs';
import { Driver } from '../../host/e2e/webdriver.mjs';

const runs = Number(process.argv[2] ?? 5);
const user = makeUser();
const { env, appEnded } = user;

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
    await appEnded();
    if (i > 0) samples.push(value); // the first start warms the caches
  }
} finally {
  driver.stop();
  await appEnded().catch(() => undefined);
  // a last web process may still be writing its caches; the folder is in the temp dir
  await user.remove().catch(() => undefined);
}
samples.sort((a, b) => a - b);
console.log(`first view after load event (ms): ${samples.map((s) => s.toFixed(1)).join(' ')}`);
console.log(
  `median ${samples[Math.floor(samples.length / 2)].toFixed(1)} ms over ${runs} warm starts (negative: shown before load)`,
);
