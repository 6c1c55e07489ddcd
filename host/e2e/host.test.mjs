// End-to-end tests of the desktop host: the real nodara under Xvfb, driven by WebKitWebDriver.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { binary, gitRepo, makeUser } from './user-env.mjs';
import { Driver } from './webdriver.mjs';

// A local service the HTTP plug-in may reach through the loopback-only extra origin setting.
const service = createServer((req, res) => {
  if (req.url === '/hello') {
    res.writeHead(200, { 'content-type': 'text/plain', 'x-test': 'yes' });
    res.end('olá');
  } else if (req.url === '/echo' && req.method === 'POST') {
    let body = '';
    req.on('data', (d) => { body += d; });
    req.on('end', () => { res.writeHead(201); res.end(`${req.headers['x-name']}:${body}`); });
  } else if (req.url === '/large') {
    // Over the size the host hands over inside a bridge answer.
    res.writeHead(200, { 'content-type': 'application/octet-stream' });
    res.end(Buffer.alloc(3 * 1024 * 1024 + 7, 'ab'));
  } else if (req.url === '/hop') {
    res.writeHead(302, { location: '/hello' });
    res.end();
  } else if (req.url === '/escape') {
    res.writeHead(302, { location: 'https://example.com/' });
    res.end();
  } else {
    res.writeHead(404);
    res.end();
  }
});
await new Promise((done) => service.listen(0, '127.0.0.1', done));
const serviceOrigin = `http://127.0.0.1:${service.address().port}`;

const user = makeUser({ NODARA_EXTRA_HTTP_ORIGINS: serviceOrigin, NODARA_TRACE_STARTUP: '1' });
const { root, env, appEnded } = user;

let driver;
let app;

async function startApp(args = []) {
  const session = await driver.newSession(binary, ['--automation', ...args]);
  await session.waitForShell();
  return session;
}

// Starts nodara again as a user would; it must hand over and exit 0 without a window.
function launchAgain(args) {
  return new Promise((resolvePromise, reject) => {
    const child = spawn(binary, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let output = '';
    child.stdout.on('data', (d) => { output += d; });
    child.stderr.on('data', (d) => { output += d; });
    child.on('error', reject);
    child.on('exit', (code) => resolvePromise({ code, output }));
  });
}


before(async () => {
  driver = await Driver.start(env);
  app = await startApp();
});

after(async () => {
  try { await app?.close(); } catch { /* already gone */ }
  driver?.stop();
  await appEnded();
  await user.remove();
  service.close();
});

describe('window and bridge', () => {
  test('the main window is titled Nodara and has the OS facts injected', async () => {
    assert.equal(await app.title(), 'Nodara');
    assert.equal((await app.windowHandles()).length, 1);
    const rect = await app.cmd('GET', '/window/rect');
    assert.deepEqual([rect.width, rect.height], [1300, 900]);
    const facts = await app.execute('const s = window.__NODARA_SHELL__; return [s.os.type, s.os.eol, s.app.name, s.app.version, s.app.identifier]');
    assert.deepEqual(facts, ['linux', '\n', 'Nodara', '1.0.3', 'dev.nodara.app']);
  });

  test('a page call of scan_workspace is answered end to end', async () => {
    const workspace = join(root, 'workspace');
    for (const name of ['beta', 'alpha', '.hidden']) mkdirSync(join(workspace, name), { recursive: true });
    const answer = await app.call('shell.invoke("scan_workspace", { path: arguments[0] })', [workspace]);
    assert.deepEqual(answer, { ok: true, value: ['alpha', 'beta'] });
  });

  test('unknown commands and bad arguments are rejected with the shell texts', async () => {
    assert.deepEqual(await app.call('shell.invoke("open_project_in_ide", { ide: "code", path: "/" })'),
      { ok: false, error: 'unknown command: open_project_in_ide' });
    const missing = await app.call('shell.invoke("scan_workspace", {})');
    assert.equal(missing.ok, false);
    assert.match(missing.error, /^invalid argument 'path' for command 'scan_workspace'/);
    const notObject = await app.call('shell.invoke("scan_workspace", [1])');
    assert.equal(notObject.ok, false);
  });

  test('malformed or forged messages are refused and later calls still work', async () => {
    await app.execute(`const h = window.webkit.messageHandlers.nodara;
      h.postMessage('{not json'); h.postMessage(42); h.postMessage(JSON.stringify({ id: 999999, token: 'forged', kind: 'invoke', command: 'scan_workspace', args: { path: '/' } }));
      h.postMessage(JSON.stringify({ kind: 'invoke' }));`);
    const forged = await app.call(`window.webkit.messageHandlers.nodara.postMessage(JSON.stringify({ id: 5, token: 'forged', kind: 'invoke', command: 'scan_workspace', args: { path: '/' } }))
      .then((answer) => JSON.parse(answer))`);
    assert.deepEqual(forged, { ok: true, value: [false, 'refused: missing or wrong token'] });
    // A lone surrogate cannot travel as UTF-8: the call is refused, not left hanging.
    const surrogate = await app.call('shell.invoke("scan_workspace", { path: "\\ud800" })');
    assert.deepEqual(surrogate, { ok: false, error: 'refused: malformed JSON or not an object' });
    const answer = await app.call('shell.invoke("scan_workspace", { path: arguments[0] })', [join(root, 'workspace')]);
    assert.deepEqual(answer, { ok: true, value: ['alpha', 'beta'] });
  });

  test('the embedded files reach the page with their type and length; a missing file is a 404', async () => {
    const seen = await app.call(`Promise.all(['index.html', 'no-such-file.js'].map(async (path) => {
      const r = await fetch(path);
      const bytes = (await r.arrayBuffer()).byteLength;
      return [path, r.status, r.headers.get('content-type'), r.headers.get('content-length'), bytes];
    }))`);
    assert.equal(seen.ok, true, seen.error);
    const [[, status, type, length, bytes], missing] = seen.value;
    assert.deepEqual([status, type, Number(length)], [200, 'text/html; charset=utf-8', bytes]);
    assert.ok(bytes > 0);
    assert.deepEqual(missing, ['no-such-file.js', 404, 'text/plain; charset=utf-8', '9', 9]);
  });

  test("once start-up has settled its memory is given back, here and in the page's process, and the page works on", async () => {
    await driver.waitForOutput("in the page's process", 'start-up memory to be given back',
      async () => driver.output.includes('was not reached'));
    const given = /start-up memory given back: ([\d.]+) MiB here, ([\d.]+) MiB in the page's process/.exec(driver.output);
    assert.ok(given, driver.output);
    assert.ok(Number(given[1]) > 1 && Number(given[2]) > 1, given[0]);
    const answer = await app.call('shell.invoke("scan_workspace", { path: arguments[0] })', [join(root, 'workspace')]);
    assert.deepEqual(answer, { ok: true, value: ['alpha', 'beta'] });
    const page = await app.call('fetch("index.html").then(async (r) => r.status === 200 && (await r.text()).includes("<html"))');
    assert.deepEqual(page, { ok: true, value: true });
  });
});

describe('second launch', () => {
  before(async () => {
    await app.execute(`window.__seen = [];
      window.__NODARA_SHELL__.listen('single-instance-args', (p) => window.__seen.push(['args', p]));
      window.__NODARA_SHELL__.listen('deep-link://new-url', (p) => window.__seen.push(['link', p]));`);
  });

  const cases = [
    { args: [], events: [['args', [binary]]] },
    { args: ['nodara://open?project=p1'], events: [['link', ['nodara://open?project=p1']], ['args', [binary, 'nodara://open?project=p1']]] },
    { args: ['--verbose', 'nodara://open?project=p2'], events: [['args', [binary, '--verbose', 'nodara://open?project=p2']]] },
  ];
  for (const { args, events } of cases) {
    test(`nodara ${JSON.stringify(args)} hands over without a window`, async () => {
      await app.execute('window.__seen.length = 0');
      const { code, output } = await launchAgain(args);
      assert.equal(code, 0, output);
      // The host emits a launch's deep link before its args, in one task, and delivers events in
      // order: once the args are here, everything this launch sends is.
      await app.waitFor("window.__seen.some(([kind]) => kind === 'args')", 'single-instance-args');
      assert.deepEqual(await app.execute('return window.__seen'), events);
      assert.equal((await app.windowHandles()).length, 1);
    });
  }

  test('the current deep link follows the one-argument launch', async () => {
    assert.deepEqual(await app.call('shell.plugin("deep-link", "get_current")'),
      { ok: true, value: ['nodara://open?project=p1'] });
  });
});

describe('shell plug-in', () => {
  test('spawning a program outside the spawn scope is refused; executing it is allowed by scope', async () => {
    const spawned = await app.call('shell.plugin("shell", "spawn", { program: "code", args: [], channel: "c1" })');
    assert.equal(spawned.ok, false);
    assert.match(spawned.error, /^not allowed: program 'code' is not in the spawn scope/);
    const executed = await app.call('shell.plugin("shell", "execute", { program: "code", args: ["--version"] })');
    if (!executed.ok) assert.doesNotMatch(executed.error, /not allowed/);
    const other = await app.call('shell.plugin("shell", "execute", { program: "python3", args: ["-c", "1"] })');
    assert.match(other.error, /^not allowed: program 'python3' is not in the execute scope/);
  });

  test('execute collects the output of a program in scope', async () => {
    const answer = await app.call('shell.plugin("shell", "execute", { program: "git", args: ["--version"] })');
    assert.equal(answer.ok, true);
    assert.equal(answer.value.code, 0);
    assert.match(answer.value.stdout, /^git version /);
  });

  test('spawn streams output lines, takes stdin, and ends with the terminated event', async () => {
    const repo = gitRepo(join(root, 'repo'));
    await app.execute(`window.__out = [];
      window.__NODARA_SHELL__.listen('git-batch', (e) => window.__out.push(e));`);
    const started = await app.call(
      'shell.plugin("shell", "spawn", { program: "git", args: ["cat-file", "--batch-check"], cwd: arguments[0], channel: "git-batch" })',
      [repo]);
    assert.equal(started.ok, true, started.error);
    const { pid } = started.value;
    assert.deepEqual(await app.call('shell.plugin("shell", "write", { pid: arguments[0], data: "no-such-object\\n" })', [pid]),
      { ok: true, value: null });
    await app.waitFor('window.__out.length >= 1', 'a streamed line');
    assert.deepEqual(await app.call('shell.plugin("shell", "kill", { pid: arguments[0] })', [pid]), { ok: true, value: null });
    await app.waitFor("window.__out.some((e) => e.kind === 'terminated')", 'the terminated event');
    assert.deepEqual(await app.execute('return window.__out'), [
      { kind: 'stdout', lines: ['no-such-object missing'] },
      { kind: 'terminated', code: null, signal: 9 },
    ]);
    const again = await app.call('shell.plugin("shell", "kill", { pid: arguments[0] })', [pid]);
    assert.equal(again.ok, false);
  });

  test('open only accepts targets matching the open pattern', async () => {
    const answer = await app.call('shell.plugin("shell", "open", { target: "file:///etc/passwd" })');
    assert.equal(answer.ok, false);
    assert.match(answer.error, /^not allowed:/);
  });
});

describe('HTTP plug-in', () => {
  test('a request outside the remote URL scope is refused before anything is sent', async () => {
    for (const url of ['https://example.com/', 'http://nodara.dev/', 'https://nodara.dev.example.com/']) {
      const answer = await app.call('shell.plugin("http", "fetch", { url: arguments[0] })', [url]);
      assert.equal(answer.ok, false, url);
      assert.match(answer.error, /^not allowed: url '.*' is outside the remote URL scope$/);
    }
  });
});

describe('HTTP plug-in against an allowed origin', () => {
  const request = (args) => app.call(`(async () => {
      const http = (op, a) => shell.plugin('http', op, a);
      const { rid } = await http('fetch', arguments[0]);
      const meta = await http('send', { rid });
      const { body } = await http('read_body', { rid });
      const bytes = Uint8Array.from(atob(body), (c) => c.charCodeAt(0));
      return { ...meta, body: new TextDecoder().decode(bytes) };
    })()`, [args]);

  test('fetch, send and read_body return status, headers and body', async () => {
    const answer = await request({ url: `${serviceOrigin}/hello` });
    assert.equal(answer.ok, true, answer.error);
    assert.equal(answer.value.status, 200);
    assert.equal(answer.value.body, 'olá');
    assert.ok(answer.value.headers.some(([k, v]) => k.toLowerCase() === 'x-test' && v === 'yes'));
  });

  test('method, headers and a base64 body are sent; redirects stay inside the scope', async () => {
    const posted = await request({ url: `${serviceOrigin}/echo`, method: 'POST', headers: [['x-name', 'n1']], body: btoa('payload') });
    assert.equal(posted.value.status, 201);
    assert.equal(posted.value.body, 'n1:payload');
    const hop = await request({ url: `${serviceOrigin}/hop` });
    assert.equal(hop.value.url, `${serviceOrigin}/hello`);
    const escape = await request({ url: `${serviceOrigin}/escape` });
    assert.equal(escape.ok, false);
    assert.match(escape.error, /^not allowed: redirect to 'https:\/\/example.com\/'/);
    const injected = await request({ url: `${serviceOrigin}/hello`, headers: [['x-a', 'b\r\nx-b: c']] });
    assert.match(injected.error, /^invalid argument 'headers' for http.fetch/);
  });
});

describe('user requests with large bodies', () => {
  test('the body is read in pieces from the address the answer names, until its end', async () => {
    const seen = await app.call(`(async () => {
      const answer = await shell.plugin('http', 'user_request', { requestId: 'large-1', url: arguments[0] });
      const half = Math.floor(answer.body_bytes / 2);
      const reads = [];
      for (const range of ['bytes=0-' + (half - 1), 'bytes=' + half + '-', 'bytes=0-3']) {
        const r = await fetch(answer.body_url, { headers: { Range: range } });
        const bytes = new Uint8Array(await r.arrayBuffer());
        reads.push([r.status, r.headers.get('content-range'), r.headers.get('cache-control'), bytes.length,
          String.fromCharCode(...bytes.subarray(0, 4))]);
      }
      return { inline: 'body' in answer, url: answer.body_url, size: answer.body_bytes, half, reads };
    })()`, [`${serviceOrigin}/large`]);
    assert.equal(seen.ok, true, seen.error);
    const { inline, url, size, half, reads } = seen.value;
    assert.equal(inline, false);
    assert.match(url, /^nodara-app:\/\/localhost\/\.response-body\/[0-9a-f]{48}$/);
    assert.equal(size, 3 * 1024 * 1024 + 7);
    assert.deepEqual(reads[0], [206, `bytes 0-${half - 1}/${size}`, 'no-store', half, 'abab']);
    assert.deepEqual(reads[1], [206, `bytes ${half}-${size - 1}/${size}`, 'no-store', size - half, half % 2 ? 'baba' : 'abab']);
    assert.equal(reads[2][0], 404, 'the address after its end was read');
  });
});

describe('credentials plug-in', () => {
  test('a nodara_ secret round-trips through the OS credential store; other names are refused', async () => {
    const cred = (op, args) => app.call(`shell.plugin("credentials", "${op}", arguments[0])`, [args]);
    assert.deepEqual(await cred('set', { name: 'nodara_e2e_secret', value: 's3cret' }), { ok: true, value: null });
    assert.deepEqual(await cred('get', { name: 'nodara_e2e_secret' }), { ok: true, value: 's3cret' });
    assert.deepEqual(await cred('delete', { name: 'nodara_e2e_secret' }), { ok: true, value: null });
    assert.deepEqual(await cred('get', { name: 'nodara_e2e_secret' }), { ok: true, value: null });
    const other = await cred('get', { name: 'login_password' });
    assert.match(other.error, /^not allowed:/);
  });
});

describe('store plug-in', () => {
  test('set/get survive a restart of the app (started by a deep link) and the file is plain JSON', async () => {
    const set = await app.call('shell.plugin("store", "set", { store: "nodara_e2e_u1.bin", key: "greeting", value: { text: "olá" } })');
    assert.deepEqual(set, { ok: true, value: null });
    const bad = await app.call('shell.plugin("store", "set", { store: "../escape", key: "k", value: 1 })');
    assert.equal(bad.ok, false);

    await app.close();
    app = undefined;
    await appEnded();
    app = await startApp(['nodara://open?project=from-start']);
    assert.deepEqual(await app.call('shell.plugin("store", "get", { store: "nodara_e2e_u1.bin", key: "greeting" })'),
      { ok: true, value: { text: 'olá' } });
    // The restarted app was opened by a deep link: it is the start URL.
    assert.deepEqual(await app.call('shell.plugin("deep-link", "get_current")'),
      { ok: true, value: ['nodara://open?project=from-start'] });
    const file = JSON.parse(readFileSync(join(env.XDG_DATA_HOME, 'dev.nodara.app', 'nodara_e2e_u1.bin'), 'utf8'));
    assert.deepEqual(file, { greeting: { text: 'olá' } });
  });
});
