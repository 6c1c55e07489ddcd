// Start-up failures: each ends with a clear message on stderr and a non-zero exit, without a window.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { after, test } from 'node:test';
import { binary, makeUser } from './user-env.mjs';

const users = [];
after(async () => { for (const user of users) await user.remove(); });

function start(extraEnv, dropDisplay = false) {
  const user = makeUser(extraEnv);
  users.push(user);
  const env = { ...user.env };
  if (dropDisplay) { delete env.DISPLAY; delete env.WAYLAND_DISPLAY; }
  return new Promise((resolve, reject) => {
    const child = spawn(binary, [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (d) => { stderr += d; });
    child.on('error', reject);
    child.on('exit', (code) => resolve({ code, stderr }));
  });
}

const cases = [
  { name: 'no display', env: {}, dropDisplay: true, message: /^nodara: fatal: no display found/m },
  { name: 'a broken HTTP scope setting', env: { NODARA_EXTRA_HTTP_ORIGINS: 'https://example.com' }, message: /^nodara: fatal: broken plug-in configuration: .*loopback/m },
  { name: 'a missing web view runtime', env: { WEBKIT_EXEC_PATH: '/nonexistent/webkit' }, message: /^nodara: fatal: the web view runtime \(WebKitGTK 4.1\) is missing/m },
];
for (const c of cases) {
  test(`start-up with ${c.name} stops with a clear message`, async () => {
    const { code, stderr } = await start(c.env, c.dropDisplay);
    assert.notEqual(code, 0);
    assert.match(stderr, c.message);
  });
}
