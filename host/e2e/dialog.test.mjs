// The dialog plug-in end to end: the page opens a real GTK dialog through the bridge, and the test
// answers it from the keyboard like a user, through the X server (xdotool).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { binary, makeUser } from './user-env.mjs';
import { Driver } from './webdriver.mjs';

const user = makeUser();
let driver;
let app;

function xdotool(...args) {
  return execFileSync('xdotool', args, { env: user.env, encoding: 'utf8' });
}

// The visible window titled exactly `title`, once it has appeared.
async function dialogWindow(title) {
  const pattern = `^${title.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`;
  for (let i = 0; i < 200; i++) {
    try {
      const ids = xdotool('search', '--onlyvisible', '--name', pattern).trim().split('\n');
      if (ids[0]) return ids[0];
    } catch { /* xdotool exits 1 while nothing matches */ }
    await sleep(50);
  }
  throw new Error(`no window titled "${title}" appeared`);
}

// Starts a plug-in call without waiting for it: its outcome lands in window.__dialogAnswer.
async function startCall(operation, options) {
  await app.execute(
    `window.__dialogAnswer = undefined;
     window.__NODARA_SHELL__.plugin("dialog", arguments[0], arguments[1]).then(
       (value) => { window.__dialogAnswer = { ok: true, value }; },
       (error) => { window.__dialogAnswer = { ok: false, error: String(error) }; });`,
    [operation, options],
  );
}

// Focuses the dialog and presses `keys` (a string is a key combination, {type} is typed text), then waits for
// the page to hear the answer.
async function answer(title, ...keys) {
  const id = await dialogWindow(title);
  xdotool('windowfocus', '--sync', id);
  for (const k of keys) {
    if (k.type !== undefined) xdotool('type', '--delay', '20', k.type);
    else xdotool('key', k);
  }
  return app.waitFor('window.__dialogAnswer', `the answer to "${title}"`);
}

before(async () => {
  driver = await Driver.start(user.env);
  app = await driver.newSession(binary, ['--automation']);
  await app.waitForShell();
});

after(async () => {
  try { await app?.close(); } catch { /* already gone */ }
  driver?.stop();
  await user.appEnded();
  await user.remove();
});

describe('message dialog', () => {
  for (const [buttons, key, expected] of [
    ['ok_cancel', 'Return', true], ['ok_cancel', 'Escape', false], ['yes_no', 'Return', true],
  ]) {
    test(`${buttons} answered with ${key} resolves ${expected}`, async () => {
      const title = `Remove project (${buttons}, ${key})?`;
      await startCall('message', { message: 'The folder stays on disk.', title, kind: 'warning', buttons });
      assert.deepEqual(await answer(title, key), { ok: true, value: expected });
    });
  }

  test('the bridge keeps answering while a dialog is open', async () => {
    const title = 'Still listening';
    await startCall('message', { message: 'Waiting for you.', title, buttons: 'ok_cancel' });
    await dialogWindow(title);
    assert.deepEqual(await app.call('shell.plugin("deep-link", "get_current")'), { ok: true, value: null });
    assert.equal(await app.execute('return window.__dialogAnswer === undefined'), true);
    assert.deepEqual(await answer(title, 'Escape'), { ok: true, value: false });
  });
});

describe('open dialog', () => {
  test('a typed path resolves to that path', async () => {
    const picked = join(user.env.HOME, 'picked notes.txt');
    writeFileSync(picked, 'notes');
    const title = 'Choose a file';
    await startCall('open', { title, defaultPath: user.env.HOME });
    assert.deepEqual(await answer(title, 'ctrl+l', { type: picked }, 'Return'), { ok: true, value: picked });
  });

  test('cancelled resolves null', async () => {
    const title = 'Choose a folder';
    await startCall('open', { title, directory: true });
    assert.deepEqual(await answer(title, 'Escape'), { ok: true, value: null });
  });
});
