// Programs the page spawned end with the app, however it ends: SIGTERM first, SIGKILL for one
// that ignores it.
import assert from 'node:assert/strict';
import { chmodSync, mkdirSync, readFileSync, readdirSync, readlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { binary, gitRepo, makeUser } from './user-env.mjs';
import { Driver } from './webdriver.mjs';

const user = makeUser();
const { root, env, appEnded } = user;
// "go" is in the spawn scope; this stand-in ignores SIGTERM, so only a forced kill ends it.
const bin = join(root, 'bin');
mkdirSync(bin);
writeFileSync(join(bin, 'go'), "#!/bin/sh\ntrap '' TERM\necho ready\nwhile :; do sleep 0.2; done\n");
chmodSync(join(bin, 'go'), 0o755);
env.PATH = `${bin}:${env.PATH}`;
const repo = gitRepo(join(root, 'repo'));

let driver;
let app;

before(async () => {
  driver = await Driver.start(env);
});

after(async () => {
  try { await app?.close(); } catch { /* already closed */ }
  driver?.stop();
  await appEnded().catch(() => undefined);
  await user.remove();
});

// A zombie no longer runs: its parent (the app) is gone and init reaps it later.
const alive = (pid) => {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2)[0] !== 'Z';
  } catch {
    return false;
  }
};

// The app's process: the driver started it.
function appPid() {
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const [, ppid] = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (Number(ppid) === driver.proc.pid && readlinkSync(`/proc/${entry}/exe`) === binary) return Number(entry);
    } catch { /* ended meanwhile */ }
  }
  throw new Error('the app process was not found');
}

const endings = [
  ['closing the window', async () => { await app.close(); }],
  ['SIGTERM to the app', async () => { process.kill(appPid(), 'SIGTERM'); }],
];
for (const [how, end] of endings) {
  test(`${how} ends every child the page spawned, even one that ignores SIGTERM`, async () => {
    app = await driver.newSession(binary, ['--automation']);
    await app.waitForShell();
    await app.execute(`window.__lines = [];
      window.__NODARA_SHELL__.listen('go-out', (e) => window.__lines.push(e));`);
    const pids = [];
    for (const [program, args, channel] of [
      ['git', ['cat-file', '--batch-check'], 'git-out'],
      ['go', [], 'go-out'],
    ]) {
      const started = await app.call(
        'shell.plugin("shell", "spawn", { program: arguments[0], args: arguments[1], cwd: arguments[2], channel: arguments[3] })',
        [program, args, repo, channel]);
      assert.equal(started.ok, true, started.error);
      pids.push(started.value.pid);
    }
    // The stand-in has installed its SIGTERM trap once it printed its first line.
    await app.waitFor("window.__lines.some((e) => e.lines?.includes('ready'))", "the stand-in's first line");
    assert.deepEqual(pids.map(alive), [true, true]);

    await end();
    await appEnded();
    // After a signal the driver still holds the session; after closing the window this is a no-op.
    await app.close().catch(() => undefined);
    app = null;
    assert.deepEqual(pids.map(alive), [false, false]);
  });
}
