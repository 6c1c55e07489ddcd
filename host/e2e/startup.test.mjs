// Start-up failures: each ends with a clear message on stderr and a non-zero exit, without a window.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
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
  { name: 'an API address off this machine', env: { NODARA_API_URL: 'https://api.example.com' }, message: /^nodara: fatal: NODARA_API_URL must be an http\(s\) loopback origin .*'https:\/\/api\.example\.com'$/m },
  { name: 'a discovery address off this machine', env: { NODARA_DISCOVERY_URL: 'https://example.com/.well-known/api-config.json' }, message: /^nodara: fatal: NODARA_DISCOVERY_URL must be an http\(s\) loopback URL .*'https:\/\/example\.com\/\.well-known\/api-config\.json'$/m },
  { name: 'a missing web view runtime', env: { WEBKIT_EXEC_PATH: '/nonexistent/webkit' }, message: /^nodara: fatal: the web view runtime \(WebKitGTK 4.1\) is missing/m },
];
for (const c of cases) {
  test(`start-up with ${c.name} stops with a clear message`, async () => {
    const { code, stderr } = await start(c.env, c.dropDisplay);
    assert.notEqual(code, 0);
    assert.match(stderr, c.message);
  });
}

test('the first start registers the nodara: scheme handler for this executable', async () => {
  const user = makeUser({ NODARA_TRACE_STARTUP: '1' });
  users.push(user);
  delete user.env.NODARA_SKIP_SCHEME_REGISTRATION;
  const child = spawn(binary, [], { env: user.env, stdio: ['ignore', 'ignore', 'pipe'] });
  let text = '';
  child.stderr.on('data', (d) => { text += d; });
  for (let i = 0; i < 600 && !text.includes('first call answered'); i++) await sleep(50);
  const file = join(user.env.XDG_DATA_HOME, 'applications', 'dev.nodara.app.desktop');
  for (let i = 0; i < 200 && !existsSync(file); i++) await sleep(50);  // written off the main thread
  child.kill('SIGTERM');
  await user.appEnded();
  assert.ok(text.includes('first call answered'), `the app did not answer its first call within 30 s:\n${text}`);
  assert.ok(existsSync(file), `no scheme handler entry was written within 10 s at ${file}`);
  const entry = readFileSync(file, 'utf8');
  assert.match(entry, /^MimeType=x-scheme-handler\/nodara;$/m);
  assert.ok(entry.includes(`Exec="${binary}" %u`), entry);
});
