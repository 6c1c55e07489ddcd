// Time from the desktop host's page load event to the main layout of a restored session, warm
// starts. The session is a stored token (no service is asked for it).
// Needs a display and a Secret Service, e.g. under Xvfb inside with_keyring (scripts/lib.sh).
// Usage: node tools/bench-desktop-restored-session.mjs [runs]
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { binary, makeUser } from '../../host/e2e/user-env.mjs';
import { Driver } from '../../host/e2e/webdriver.mjs';

const runs = Number(process.argv[2] ?? 5);
const user = makeUser();
const { env, appEnded } = user;
const b64url = (value) => Buffer.from(JSON.stringify(value)).toString('base64url');
const token = `${b64url({ alg: 'HS256' })}.${b64url({ sub: 'bench-1', email: 'bench@example.com', provider: 'local' })}.c2ln`;
const folder = join(env.XDG_DATA_HOME, 'dev.nodara.app');
mkdirSync(folder, { recursive: true });
writeFileSync(
  join(folder, 'nodara_auth.bin'),
  JSON.stringify({
    jwt_token: token,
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

const driver = await Driver.start(env);
const samples = [];
let app;
try {
  for (let i = 0; i <= runs; i++) {
    app = await driver.newSession(binary, ['--automation']);
    await app.waitForShell();
    let value = null;
    for (let t = 0; t < 400 && value === null; t++) {
      value = await app.execute(`const mark = performance.getEntriesByName('nodara:first-view')[0];
        const nav = performance.getEntriesByType('navigation')[0];
        const main = !!document.querySelector('app-main-layout');
        return main && mark && nav && nav.loadEventStart > 0 ? mark.startTime - nav.loadEventStart : null;`);
      if (value === null) await sleep(25);
    }
    if (value === null) throw new Error('the main layout never showed');
    if (i < runs) {
      await app.close();
      await appEnded();
    }
    if (i > 0) samples.push(value); // the first start warms the caches and moves the token
  }
  await app.call('shell.plugin("credentials", "delete", { name: "nodara_session_token" })');
  await app.close();
} finally {
  driver.stop();
  await appEnded().catch(() => undefined);
  await user.remove().catch(() => undefined);
}
samples.sort((a, b) => a - b);
console.log(
  `restored session to main layout after load event (ms): ${samples.map((s) => s.toFixed(1)).join(' ')}`,
);
console.log(
  `median ${samples[Math.floor(samples.length / 2)].toFixed(1)} ms over ${runs} warm starts (target 300 ms)`,
);
