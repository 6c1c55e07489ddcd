// Running projects in the real desktop host with real processes: a Node project whose
// `npm run dev` starts a server that keeps a helper process of its own. Its output reaches the
// terminal panel, start-up and port are detected, a team secret from the vault reaches the
// server's environment and no log line, Stop leaves no process of the tree, a missing module
// is installed once and the project restarted, its tests report pass and fail, and quitting the
// app while a project runs leaves no survivor. The project cards are built elsewhere, so the
// test starts projects through the data-layer handle an automated page can arm.
import assert from 'node:assert/strict';
import {
  cpSync,
  existsSync,
  readFileSync,
  readdirSync,
  readlinkSync,
  writeFileSync,
} from 'node:fs';
import { join, resolve } from 'node:path';
import { after, before, describe, it } from 'node:test';
import {
  SESSION_CREDENTIAL,
  accountUser,
  addLocalProject,
  addWorkspace,
  armTestHandles,
  endDesktop,
  launchApp,
  logIn,
  openWorkspacesView,
  projectCard,
  quickService,
  runInPage,
  tabLines as tabLinesOf,
  until,
  waitForTabLine,
} from './support/desktop.mjs';

const EMAIL = 'desk-runner@example.com';
const PASSWORD = 'correct horse battery';
const SECRET = `runner-secret-${process.pid}-Ωz`;
const FIXTURES = resolve(import.meta.dirname, 'fixtures');

/** Pids of live processes whose working folder is `folder` or inside it (from /proc). */
function processesIn(folder) {
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const cwd = readlinkSync(`/proc/${entry}/cwd`);
      if (cwd === folder || cwd.startsWith(`${folder}/`)) found.push(Number(entry));
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return found;
}

function alive(pid) {
  try {
    // A zombie has ended; only its parent has not collected it yet.
    return !/^\S+ \(.*\) Z/.test(readFileSync(`/proc/${pid}/stat`, 'utf8'));
  } catch {
    return false;
  }
}

describe('running projects in the desktop app', () => {
  const service = quickService();
  let user;
  let driver;
  let app;
  let workspaceId;
  const projects = {};

  const run = (body, args) => runInPage(app, body, args);
  const tabLines = (id) => tabLinesOf(app, id);
  const waitForLine = (id, text, timeoutMs) => waitForTabLine(app, id, text, { timeoutMs });

  // Keeps a picture of the window when NODARA_E2E_SHOTS names a folder (to look at the panel).
  async function screenshot(name) {
    const dir = process.env.NODARA_E2E_SHOTS;
    if (!dir) return;
    writeFileSync(
      join(dir, `${name}.png`),
      Buffer.from(await app.cmd('GET', '/screenshot'), 'base64'),
    );
  }

  async function addProject(name, fixture) {
    const folder = join(user.env.HOME, 'code', name);
    cpSync(join(FIXTURES, fixture), folder, { recursive: true });
    const added = await addLocalProject(app, name, folder, workspaceId);
    projects[name] = { id: added.id, folder };
    return projects[name];
  }

  before(async () => {
    ({ user } = await accountUser(service, EMAIL, PASSWORD));
    ({ driver, app } = await launchApp(user.env));
    await logIn(app, EMAIL, PASSWORD);
    await armTestHandles(app, { email: EMAIL });
    workspaceId = await addWorkspace(app, 'Runs');
  });

  after(async () => {
    await endDesktop({ app, driver, user, credentials: [SESSION_CREDENTIAL] });
    await service.dispose();
  });

  it('starts a Node project with its team secret, shows its output and detects start-up', async () => {
    const { id, folder } = await addProject('demo', 'runner-node');
    // The project must be known to the service before a secret can be shared for it.
    await until(
      'the team secret shared',
      async () =>
        run(
          'rn.secrets.shareSecret(arguments[0], "RUNNER_SECRET", arguments[1]).then(() => true, () => false)',
          [id, SECRET],
        ),
      30_000,
    );
    await run('dl.projects.runProject(arguments[0])', [id]);
    await waitForLine(id, '[nodara] 🎉 App startup detected successfully!');
    const started = JSON.parse(readFileSync(join(folder, 'started.json'), 'utf8'));
    assert.equal(started.secret, SECRET, 'the secret did not reach the environment');
    assert.equal(started.ci, 'true');
    const lines = await tabLines(id);
    assert.ok(lines.includes('[nodara] 🔐 Injected 1 secrets into environment.'), lines.join('\n'));
    assert.ok(lines.includes('[nodara] $ npm run dev'));
    assert.equal(lines.filter((l) => l.includes(SECRET)).length, 0, 'a log line holds the secret');
    const port = await run('rn.runner.projectPorts()[arguments[0]]', [id]);
    assert.match(String(port), /^\d+$/);
    assert.ok(lines.some((l) => l.includes(`http://0.0.0.0:${port}/`)));
    assert.equal((await run('dl.projects.get(arguments[0])', [id])).status, 'running');

    // The first tab opens the panel minimised; choosing the tab restores it, as a user would.
    assert.equal(await run('dl.projects.terminalPanelState()'), 'minimized');
    await app.waitFor(
      `(() => { const t = document.querySelector('app-terminal-panel .tab[data-tab-id="${id}"]');
         if (!t) return false; t.click(); return true; })()`,
      'the project tab in the panel header',
    );
    assert.equal(await run('dl.projects.terminalPanelState()'), 'normal');
    // The panel shows the tab and its lines, coloured by kind, with the address as a link.
    await app.waitFor(
      `[...document.querySelectorAll('app-terminal-panel .line')].some((l) => l.textContent.includes('App startup detected'))`,
      'the start-up line in the panel',
    );
    const panel = await app.execute(`
      const p = document.querySelector('app-terminal-panel');
      return {
        tab: p.querySelector('.tab.active .tab-label')?.textContent.trim(),
        running: !!p.querySelector('.tab.active .running'),
        warn: [...p.querySelectorAll('.line.c-warn')].map((l) => l.textContent),
        link: p.querySelector('.line a')?.getAttribute('href'),
        text: p.textContent,
      };`);
    assert.equal(panel.tab, 'demo');
    assert.ok(panel.running);
    assert.ok(panel.warn.some((t) => t.includes('warn: this is only a warning')));
    assert.equal(panel.link, `http://0.0.0.0:${port}/`);
    assert.ok(!panel.text.includes(SECRET));
    await screenshot('runner-panel');
    projects.demo.started = started;
  });

  it('stops the project with its whole process tree', async () => {
    const { id, folder, started } = projects.demo;
    assert.ok(alive(started.server) && alive(started.helper), 'the server tree was not running');
    await run('dl.projects.stopProject(arguments[0])', [id]);
    await until('the tree gone', () => !alive(started.server) && !alive(started.helper), 10_000);
    await until('no process left in the folder', () => processesIn(folder).length === 0, 10_000);
    await waitForLine(id, '[nodara] ■ Process stopped by user.');
    assert.equal((await run('dl.projects.get(arguments[0])', [id])).status, 'idle');
    assert.equal(await run('rn.runner.runningIds().has(arguments[0])', [id]), false);
  });

  it('installs missing dependencies once and restarts the project', async () => {
    const { id, folder } = await addProject('fresh-clone', 'runner-missing-module');
    await run('dl.projects.runProject(arguments[0])', [id]);
    await waitForLine(
      id,
      "[nodara] 🔧 Auto-recovery: Missing dependencies detected. Running 'npm install'...",
    );
    await waitForLine(id, 'installed: server started', 120_000);
    const lines = await tabLines(id);
    assert.ok(lines.includes("[nodara] ✔ Auto-recovery 'npm install' completed successfully."));
    assert.ok(lines.includes('[nodara] 🔄 Auto-recovery complete. Initializing run...'));
    assert.equal(lines.filter((l) => l.startsWith('[nodara] 🔧 Auto-recovery')).length, 1);
    assert.ok(existsSync(join(folder, 'node_modules', 'runner-local-dep')));
    await run('dl.projects.stopProject(arguments[0])', [id]);
    await until('no process left in the folder', () => processesIn(folder).length === 0, 10_000);
  });

  it('runs the tests and reports pass and fail', async () => {
    const { folder } = projects.demo;
    const project = await run('dl.projects.get(arguments[0])', [projects.demo.id]);
    writeFileSync(join(folder, 'test-outcome.txt'), 'pass\n');
    assert.equal(await run('rn.runner.runTests(arguments[0])', [project]), true);
    writeFileSync(join(folder, 'test-outcome.txt'), 'fail\n');
    assert.equal(await run('rn.runner.runTests(arguments[0])', [project]), false);
    const lines = await tabLines(project.id);
    assert.ok(lines.includes('[nodara] 🧪 Running tests: npm run test'));
    assert.ok(lines.includes('[nodara] ✔ Tests completed successfully.'));
    assert.ok(lines.includes('[nodara] ✖ Tests failed with exit code 1.'));
  });

  it('starts and stops the project from its card in the workspace view', async () => {
    const { id, folder } = projects.demo;
    await run('dl.workspaces.setActive(arguments[0])', [workspaceId]);
    await openWorkspacesView(app);
    const card = projectCard('demo');
    await app.waitFor(
      `(() => { const b = ${card}?.querySelector('[data-testid=start]'); if (!b || b.disabled) return false; b.click(); return true; })()`,
      'the Start button of the demo card',
    );
    await app.waitFor(
      `!!${card}?.querySelector('[data-testid=status-running]')`,
      'the card shown running',
    );
    await until('the server started from the card', () => {
      try {
        const s = JSON.parse(readFileSync(join(folder, 'started.json'), 'utf8'));
        return s.server !== projects.demo.started.server && alive(s.server) && alive(s.helper) && s;
      } catch {
        return false;
      }
    });
    const started = JSON.parse(readFileSync(join(folder, 'started.json'), 'utf8'));
    await app.waitFor(
      `[...document.querySelectorAll('app-terminal-panel .tab[data-tab-id="${id}"]')].length === 1`,
      'the project tab in the panel',
    );
    await screenshot('runner-card-running');
    await app.waitFor(
      `(() => { const b = ${card}?.querySelector('[data-testid=stop]'); if (!b) return false; b.click(); return true; })()`,
      'the Stop button of the demo card',
    );
    await until('the tree gone', () => !alive(started.server) && !alive(started.helper), 10_000);
    await until('no process left in the folder', () => processesIn(folder).length === 0, 10_000);
    await app.waitFor(`!!${card}?.querySelector('[data-testid=start]')`, 'the card back to Start');
    projects.demo.started = started;
  });

  it('leaves no process behind when the app quits while a project runs', async () => {
    const { id, folder } = projects.demo;
    await run('dl.projects.runProject(arguments[0])', [id]);
    await until('the server started again', () => {
      try {
        const s = JSON.parse(readFileSync(join(folder, 'started.json'), 'utf8'));
        return s.server !== projects.demo.started.server && alive(s.server) && alive(s.helper);
      } catch {
        return false;
      }
    });
    const started = JSON.parse(readFileSync(join(folder, 'started.json'), 'utf8'));
    // The keyring outlives this file: the session token goes before the app does.
    await app
      .call('shell.plugin("credentials", "delete", { name: arguments[0] })', [SESSION_CREDENTIAL])
      .catch(() => undefined);
    try {
      await app.close();
    } catch {
      // the session ends with the window
    }
    app = undefined;
    await user.appEnded();
    await until(
      'the tree gone after quitting',
      () => !alive(started.server) && !alive(started.helper),
      10_000,
    );
    await until('no process left in the folder', () => processesIn(folder).length === 0, 10_000);
  });
});
