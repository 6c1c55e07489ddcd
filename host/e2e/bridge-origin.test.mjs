// A page of another origin shown in the app's web view (a link the interface followed, a
// redirect) must not reach native code: no bridge script or token is injected into it, the
// bridge refuses what it posts even with the right token, and no answer or event reaches it.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { after, before, test } from 'node:test';
import { binary, makeUser } from './user-env.mjs';
import { Driver } from './webdriver.mjs';

// The foreign page records what the bridge script would have given it, and defines the
// internal entry points a leaked answer or event would call.
const foreignPage = `<!doctype html><html><head><title>elsewhere</title><script>
  window.__found = { shell: typeof window.__NODARA_SHELL__, internal: typeof window.__NODARA_INTERNAL__ };
  window.__leaked = [];
  window.__NODARA_INTERNAL__ = {
    answer: (...args) => window.__leaked.push(['answer', ...args]),
    emit: (...args) => window.__leaked.push(['emit', ...args]),
    deliver: (...args) => window.__leaked.push(['deliver', ...args]),
  };
</script></head><body>another origin</body></html>`;
const foreign = createServer((req, res) => {
  if (req.url === '/large') {
    res.writeHead(200, { 'content-type': 'text/plain' });
    res.end('secret-'.repeat(100_000));
    return;
  }
  res.writeHead(200, { 'content-type': 'text/html' });
  res.end(foreignPage);
});
await new Promise((done) => foreign.listen(0, '127.0.0.1', done));
const foreignUrl = `http://127.0.0.1:${foreign.address().port}/`;

const user = makeUser();
let driver;
let app;
let token;
let bodyUrl;

before(async () => {
  driver = await Driver.start(user.env);
  app = await driver.newSession(binary, ['--automation']);
  await app.waitForShell();
  // The embedded interface's own token, read off its next message, to show that even the
  // right token does not help another origin.
  token = await app.call(`new Promise((resolve) => {
      const channel = window.webkit.messageHandlers.nodara;
      const post = channel.postMessage.bind(channel);
      channel.postMessage = (text) => { resolve(JSON.parse(text).token); return post(text); };
      shell.invoke('unknown_command_for_the_token');
    })`).then((answer) => answer.value);
  assert.equal(typeof token, 'string');
  assert.ok(token.length >= 16, 'the bridge token looks too short');
  // A large API-client response waits for the interface at a one-time address.
  const sent = await app.call(`shell.plugin('http', 'user_request', { requestId: 'large', url: arguments[0] })`, [`${foreignUrl}large`]);
  bodyUrl = sent.value?.body_url;
  assert.equal(typeof bodyUrl, 'string', JSON.stringify(sent));
  await app.cmd('POST', '/url', { url: foreignUrl });
  await app.waitFor(`document.title === 'elsewhere'`, 'the foreign page');
});

after(async () => {
  try { await app?.close(); } catch { /* already gone */ }
  driver?.stop();
  await user.appEnded().catch(() => undefined);
  await user.remove();
  foreign.close();
});

test('the bridge script and its token are not injected into another origin', async () => {
  assert.deepEqual(await app.execute('return window.__found'), { shell: 'undefined', internal: 'undefined' });
  assert.equal(await app.execute('return document.documentElement.outerHTML.includes(arguments[0])', [token]), false);
});

test('a message from another origin is refused even with the right token', async () => {
  const answer = await app.call(`window.webkit.messageHandlers.nodara.postMessage(JSON.stringify({
      id: 7, token: arguments[0], kind: 'invoke', command: 'scan_workspace', args: { path: '/' } }))
    .then((reply) => JSON.parse(reply))`, [token]);
  assert.deepEqual(answer, { ok: true, value: [false, 'refused: the page is not the embedded interface'] });
});

test('events for the interface never reach another origin', async () => {
  // A second launch makes the running app emit "single-instance-args" to its page.
  const second = spawn(binary, ['nodara://open?project=leak'], { env: user.env, stdio: 'ignore' });
  const code = await new Promise((done) => second.on('exit', done));
  assert.equal(code, 0);
  // Either the host reports that it kept the event from this page, or the page got it.
  await driver.waitForOutput('nodara: kept an answer or event from a page outside the interface (http://127.0.0.1:',
    'the host to keep the event from the foreign page',
    async () => (await app.execute('return window.__leaked.length')) > 0);
  assert.deepEqual(await app.execute('return window.__leaked'), []);
});

test('a response body waiting for the interface cannot be read by another origin', async () => {
  const seen = await app.call(`fetch(arguments[0]).then(
      async (r) => ({ status: r.status, text: (await r.text()).slice(0, 7) }),
      (e) => ({ error: String(e) }))`, [bodyUrl]);
  assert.equal(seen.ok, true, seen.error);
  assert.notEqual(seen.value.text, 'secret-', JSON.stringify(seen.value));
});
