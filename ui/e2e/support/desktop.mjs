// Helpers for tests that drive the real desktop host through WebKitWebDriver.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { binary, makeUser } from '../../../host/e2e/user-env.mjs';
import { Driver } from '../../../host/e2e/webdriver.mjs';
import { Service } from './service.mjs';

// A page expression for the button whose text is exactly `text` (undefined when there is none).
export const button = (text) =>
  `[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === ${JSON.stringify(text)})`;

// Clicks the button `text` once it is there and enabled.
export const click = (session, text) =>
  session.waitFor(
    `(() => { const b = ${button(text)}; if (!b || b.disabled) return false; b.click(); return true; })()`,
    `the button ${text}`,
  );

// Types `value` into the input named `name` as the interface's forms read it.
export const fill = (session, name, value) =>
  session.execute(
    `const input = document.querySelector('input[name=' + arguments[0] + ']');
     input.value = arguments[1];
     input.dispatchEvent(new Event('input', { bubbles: true }));`,
    [name, value],
  );

// The signed-in user's e-mail once the main layout shows it.
export const shownUser = (session) =>
  session.waitFor(
    `document.querySelector('[data-testid=session-user]')?.textContent.trim()`,
    'the main layout',
  );

// Ends a desktop test: removes the OS credentials it names, closes the WebDriver session (and
// the app with it), stops the driver, waits for the app to exit and removes the throwaway user
// with its own keyring. Each step tolerates what a failed test may have left half-started.
export async function endDesktop({ app, driver, user, credentials = [] }) {
  for (const name of credentials) {
    await app
      ?.call('shell.plugin("credentials", "delete", { name: arguments[0] })', [name])
      .catch(() => undefined);
  }
  try {
    await app?.close();
  } catch {
    // already closed
  }
  driver?.stop();
  await user?.appEnded().catch(() => undefined);
  await user?.remove().catch(() => undefined);
}

// ---- Set-up shared by the tests that sign in to the companion service ----

// The OS credential the app keeps its session token in.
export const SESSION_CREDENTIAL = 'nodara_session_token';

// The flag in the page's storage, read at start, that arms the test handles.
const TEST_HANDLES_FLAG = 'nodara-e2e-data-layer';

// A companion service (with `extraArgs`) whose password hashing is cheap, so signing in stays
// quick on a loaded machine (the strength of the hash is the service's own tests' business).
export const quickService = (extraArgs = []) =>
  new Service(['--hash-opslimit', '1', '--hash-memlimit', '8192', ...extraArgs]);

// Starts `service`, makes a verified account on it and a throwaway user whose app talks to that
// service. Returns the user and the account's token.
export async function accountUser(service, email, password) {
  await service.start();
  const token = await service.verifiedAccount(email, password);
  const user = makeUser({ NODARA_API_URL: service.url });
  return { user, token };
}

// Starts WebKitWebDriver with `env` and the app `file` in automation mode, and waits for its
// shell. Whatever it started before a failure it ends again (removing `credentials` first, the
// session token unless told otherwise), so the test's own tear-down only has the user left.
export async function launchApp(env, { file = binary, credentials = [SESSION_CREDENTIAL] } = {}) {
  const driver = await Driver.start(env);
  let app;
  try {
    app = await driver.newSession(file, ['--automation']);
    await app.waitForShell();
    return { driver, app };
  } catch (error) {
    await endDesktop({ app, driver, credentials });
    throw error;
  }
}

// Opens the app `file` in automation mode through a `driver` the test keeps across restarts, and
// waits for its shell. When the shell never comes, the window is closed before the failure is
// reported (the test's tear-down then has only the driver and the user left).
export async function openApp(driver, file = binary) {
  const app = await driver.newSession(file, ['--automation']);
  try {
    await app.waitForShell();
    return app;
  } catch (error) {
    await app.close().catch(() => undefined);
    throw error;
  }
}

// Answers the login form with `email` and `password` and checks that the main layout shows
// that user.
export async function logIn(app, email, password) {
  await app.waitFor(`!!${button('Log in')}`, 'the login page');
  await fill(app, 'email', email);
  await fill(app, 'password', password);
  await click(app, 'Log in');
  assert.equal(await shownUser(app), email);
}

// Reloads the page and waits for the new page's shell. `location.reload()` answers before the old
// page goes, and the old page still shows a shell: a mark on the old page tells the two apart.
export async function reloadPage(app) {
  await app.execute('window.__leaving = true; location.reload()');
  await app.waitFor('!window.__leaving', 'the reloaded page');
  await app.waitForShell();
}

// Arms the test handles (`handles`, names of page globals) and waits for the stores' first load.
// The flag is read at start: it is set (with the `storage` entries the test wants read at start
// too) and the page reloaded. With `email`, checks the user is still shown after the reload.
export async function armTestHandles(
  app,
  { handles = ['__nodaraDataLayer', '__nodaraRunner'], storage = {}, email } = {},
) {
  await app.execute(
    `localStorage.setItem(arguments[0], '1');
     for (const [key, value] of arguments[1]) localStorage.setItem(key, value);`,
    [TEST_HANDLES_FLAG, Object.entries(storage)],
  );
  await reloadPage(app);
  if (email) assert.equal(await shownUser(app), email);
  await app.waitFor(
    handles.map((name) => `!!window.${name}`).join(' && '),
    `the test handles (${handles.join(', ')})`,
  );
  await runInPage(app, 'dl.workspaces.awaitHydration().then(() => dl.projects.awaitHydration())');
}

// ---- The armed page ----

// Runs `body` (an expression over `dl`, the data layer, and `rn`, the runner handle) in the page,
// waits for its promise and returns its value; fails with the page's error when it rejects.
export async function runInPage(app, body, args = []) {
  const answer = await app.executeAsync(
    `const done = arguments[arguments.length - 1];
     const dl = window.__nodaraDataLayer;
     const rn = window.__nodaraRunner;
     Promise.resolve().then(() => ${body})
       .then((value) => done({ ok: true, value: value === undefined ? null : value }),
             (error) => done({ ok: false, error: String(error) }));`,
    args,
  );
  assert.ok(answer.ok, `${body} failed: ${answer.error}`);
  return answer.value;
}

// Adds the workspace `name` through the data layer and returns its id.
export const addWorkspace = (app, name) =>
  runInPage(app, `dl.workspaces.add(arguments[0], 'layers', 'blue').id`, [name]);

// Adds a local Node project `name` at `path` to the workspace `workspaceId` through the data
// layer and returns the stored project.
export const addLocalProject = (app, name, path, workspaceId) =>
  runInPage(
    app,
    `dl.projects.addProject({ name: arguments[0], path: arguments[1], type: 'local', icon: 'code',
       workspaceId: arguments[2], stack: 'node', ide: 'none' })`,
    [name, path, workspaceId],
  );

// Polls `check` until it gives a truthy value and returns that; fails naming `what`.
export async function until(what, check, timeoutMs = 30_000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) assert.fail(`${what} did not happen within ${timeoutMs / 1000} s`);
    await sleep(100);
  }
}

// ---- Terminal tabs ----

// The tab's buffered lines as text (flushed first, so nothing waits in the queue).
export const tabLines = (app, id) =>
  runInPage(
    app,
    '(rn.buffers.flush(), rn.buffers.buffer(arguments[0]).lines.map((l) => l.plain))',
    [id],
  );

// Waits until a line of the tab `id` contains `text`. On a timeout the failure carries what
// `explain` (async, optional) adds, to tell a refusal from a slow machine.
export async function waitForTabLine(app, id, text, { timeoutMs = 60_000, explain } = {}) {
  try {
    await until(
      `"${text}" in the tab ${id}`,
      async () => (await tabLines(app, id)).some((l) => l.includes(text)),
      timeoutMs,
    );
  } catch (error) {
    if (!explain) throw error;
    throw new Error(`${error.message}\n${await explain()}`);
  }
}

// ---- The workspace view ----

// Opens the view whose sidebar entry starts with `label`.
export const openSidebarEntry = (app, label) =>
  app.waitFor(
    `(() => { const item = [...document.querySelectorAll('app-sidebar button, app-sidebar a')]
       .find((e) => e.textContent.trim().startsWith(${JSON.stringify(label)}));
       if (!item) return false; item.click(); return true; })()`,
    `the ${label} entry of the sidebar`,
  );

// Waits until the workspace view shows the workspace `name`.
export const waitForWorkspaceView = (app, name) =>
  app.waitFor(
    `document.querySelector('[data-testid=workspace-name]')?.textContent.includes(${JSON.stringify(name)})`,
    `the workspace view of ${name}`,
  );

// Opens the workspace view from the sidebar.
export const openWorkspacesView = (app) => openSidebarEntry(app, 'Workspaces');

// A page expression for the project card titled `name` (undefined when there is none).
export const projectCard = (name) =>
  `[...document.querySelectorAll('app-project-card')].find((c) => c.querySelector('h3')?.textContent.trim() === ${JSON.stringify(name)})`;

// A page expression giving `expression` (over `card`) for the card `name`, undefined without it.
export const inProjectCard = (name, expression) =>
  `(() => { const card = ${projectCard(name)}; return card ? (${expression}) : undefined; })()`;

// A page expression for the button `text` on the card `name`.
export const projectCardButton = (name, text) =>
  inProjectCard(
    name,
    `[...card.querySelectorAll('button')].find((b) => b.textContent.trim() === ${JSON.stringify(text)})`,
  );

// Chooses `item` in the actions menu of the card `name`.
export async function chooseCardAction(app, name, item) {
  await app.waitFor(
    `(() => { const b = ${projectCard(name)}?.querySelector('[data-testid=project-actions]'); if (!b) return false; b.click(); return true; })()`,
    `the actions button of the ${name} card`,
  );
  await app.waitFor(
    `(() => { const b = [...document.querySelectorAll('[data-testid=project-menu] button')]
       .find((e) => e.textContent.trim() === ${JSON.stringify(item)});
       if (!b) return false; b.click(); return true; })()`,
    `"${item}" in the card's menu`,
  );
}

// Opens the details dialog of the project card `name` by its title, as a user would.
export async function openProjectDetails(app, name) {
  await app.waitFor(
    `(() => { const h = ${projectCard(name)}?.querySelector('h3'); if (!h) return false; h.click(); return true; })()`,
    `the title of the ${name} card`,
  );
  await app.waitFor(
    `!!document.querySelector('[data-testid=project-details]')`,
    `the details of ${name}`,
  );
}

// ---- Repositories the tests set up ----

// Runs git for the test itself in `cwd` with `env` and a fixed author; returns its output.
export const gitAs = (env, cwd, ...args) =>
  execFileSync('git', args, {
    cwd,
    env: { ...env, GIT_AUTHOR_NAME: 'E2E', GIT_COMMITTER_NAME: 'E2E' },
    encoding: 'utf8',
  });

// A bare repository "demo" with one commit (a README) under the user's folder, as a team's
// remote would be; returns its path.
export function demoRemote(user) {
  const bare = join(user.root, 'remotes', 'demo.git');
  const seed = join(user.root, 'seed');
  mkdirSync(bare, { recursive: true });
  execFileSync('git', ['init', '-q', '--bare', '-b', 'main', bare]);
  execFileSync('git', ['init', '-q', '-b', 'main', seed]);
  writeFileSync(join(seed, 'README.md'), '# demo\n');
  gitAs(user.env, seed, 'add', 'README.md');
  gitAs(user.env, seed, '-c', 'user.email=e2e@example.com', 'commit', '-q', '-m', 'first');
  gitAs(user.env, seed, 'push', '-q', bare, 'main');
  return bare;
}
