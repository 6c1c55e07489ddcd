// A minimal W3C WebDriver client for WebKitWebDriver (node 20 fetch, no dependencies).
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';
import { setTimeout as sleep } from 'node:timers/promises';

export async function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

export class Driver {
  // env: the environment the driver (and so the browser it starts) runs with.
  // WebKitWebDriver takes a port number rather than reporting the one it bound, so another
  // process may take the free port first; the driver then exits and is started on another.
  static async start(env) {
    let output = '';
    for (let attempt = 0; attempt < 3; attempt++) {
      const port = await freePort();
      const proc = spawn('/usr/bin/WebKitWebDriver', [`--port=${port}`], { env, stdio: ['ignore', 'ignore', 'pipe'] });
      const driver = new Driver(`http://127.0.0.1:${port}`, proc);
      for (let i = 0; i < 200 && proc.exitCode === null; i++) {
        try {
          const res = await fetch(`${driver.base}/status`);
          if (res.ok) return driver;
        } catch { /* not listening yet */ }
        await sleep(50);
      }
      proc.kill();
      output += driver.output;
    }
    throw new Error(`WebKitWebDriver did not start in 3 tries of up to 10 s: ${output}`);
  }

  constructor(base, proc) {
    this.base = base;
    this.proc = proc;
    // Everything the driver and the app it started wrote to stderr.
    this.output = '';
    proc.stderr.on('data', (d) => { this.output += d; });
  }

  // Waits until the app's stderr contains `text` (or `also()` is truthy); fails naming `what`.
  async waitForOutput(text, what, also = async () => false) {
    for (let i = 0; i < 400; i++) {
      if (this.output.includes(text) || (await also())) return;
      await sleep(50);
    }
    throw new Error(`timed out after 20 s waiting for ${what}`);
  }

  async request(method, path, body) {
    const res = await fetch(`${this.base}${path}`, {
      method,
      headers: body ? { 'content-type': 'application/json' } : undefined,
      body: body ? JSON.stringify(body) : undefined,
    });
    const json = await res.json();
    if (!res.ok) throw new Error(`${method} ${path}: ${json.value?.error}: ${json.value?.message}`);
    return json.value;
  }

  async newSession(binary, args = []) {
    const value = await this.request('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } } },
    });
    return new Session(this, value.sessionId);
  }

  stop() {
    this.proc.kill();
  }
}

export class Session {
  constructor(driver, id) {
    this.driver = driver;
    this.id = id;
  }

  cmd(method, path, body) {
    return this.driver.request(method, `/session/${this.id}${path}`, body);
  }

  title() { return this.cmd('GET', '/title'); }
  windowHandles() { return this.cmd('GET', '/window/handles'); }
  execute(script, args = []) { return this.cmd('POST', '/execute/sync', { script, args }); }
  executeAsync(script, args = []) { return this.cmd('POST', '/execute/async', { script, args }); }
  close() { return this.cmd('DELETE', ''); }

  // Waits until the page's bridge exists (the start script ran and the page loaded).
  async waitForShell() {
    await this.cmd('POST', '/timeouts', { script: 30000 });
    for (let i = 0; i < 200; i++) {
      if (await this.execute('return !!window.__NODARA_SHELL__ && document.readyState === "complete"')) return;
      await sleep(50);
    }
    throw new Error('the page never got window.__NODARA_SHELL__ (waited 10 s)');
  }

  // Polls a page expression until it is truthy and returns its value; fails naming `what`.
  async waitFor(expression, what) {
    for (let i = 0; i < 400; i++) {
      const value = await this.execute(`return ${expression}`);
      if (value) return value;
      await sleep(50);
    }
    throw new Error(`timed out after 20 s waiting for ${what}`);
  }

  // Runs shell.invoke / shell.plugin in the page: {ok: true, value} or {ok: false, error}.
  call(expression, args = []) {
    return this.executeAsync(
      `const done = arguments[arguments.length - 1];
       const shell = window.__NODARA_SHELL__;
       Promise.resolve().then(() => ${expression})
         .then((value) => done({ ok: true, value: value === undefined ? null : value }),
               (error) => done({ ok: false, error: String(error) }));`,
      args,
    );
  }
}
