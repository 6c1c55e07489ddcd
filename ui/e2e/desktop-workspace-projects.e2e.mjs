// A project's life on this machine inside the real desktop host, with real git: added from a local
// bare repository, downloaded into a folder picked in the native dialog, its git state turning
// dirty and then needs-push, offloaded, downloaded again and deleted with a link inside its folder
// whose target survives. The project views are not built yet, so the test drives the stores
// through the data-layer handle an automated page can arm. Needs a display and a Secret Service:
// the suite runs it under Xvfb in a private D-Bus session.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import {
  SESSION_CREDENTIAL,
  accountUser,
  addWorkspace,
  armTestHandles,
  demoRemote,
  endDesktop,
  gitAs,
  launchApp,
  logIn,
  quickService,
  runInPage,
} from './support/desktop.mjs';

const EMAIL = 'desk-projects@example.com';
const PASSWORD = 'correct horse battery';

describe('a project on this machine in the desktop app', () => {
  const service = quickService();
  let user;
  let driver;
  let app;
  let workspaceId;
  let projectId;
  let bare;
  let base;

  const git = (cwd, ...args) => gitAs(user.env, cwd, ...args);
  const run = (body, args) => runInPage(app, body, args);

  // Starts `body` without waiting (it waits on a native dialog); its outcome lands in a page global.
  async function start(body) {
    await app.execute(
      `window.__pending = undefined;
       const dl = window.__nodaraDataLayer;
       Promise.resolve().then(() => ${body}).then(
         (value) => { window.__pending = { ok: true, value: value === undefined ? null : value }; },
         (error) => { window.__pending = { ok: false, error: String(error) }; });`,
    );
  }

  async function finished(what) {
    const outcome = await app.waitFor('window.__pending', what);
    assert.ok(outcome.ok, `${what} failed: ${outcome.error}`);
    return outcome.value;
  }

  const project = () => run('dl.projects.get(arguments[0])', [projectId]);

  function xdotool(...args) {
    return execFileSync('xdotool', args, { env: user.env, encoding: 'utf8' });
  }

  // The visible window titled exactly `title`, or undefined.
  function dialogWindow(title) {
    const pattern = `^${title.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`;
    try {
      return (
        xdotool('search', '--onlyvisible', '--name', pattern).trim().split('\n')[0] || undefined
      );
    } catch {
      return undefined; // xdotool exits 1 while no window matches
    }
  }

  // Answers the native dialog titled exactly `title` from the keyboard, as a user would. A dialog
  // that has just opened may drop keys while it still sets itself up: if it is still open a few
  // seconds later, the same answer is given again.
  async function answerDialog(title, ...keys) {
    let id;
    for (let i = 0; i < 400 && !id; i++) {
      id = dialogWindow(title);
      if (!id) await sleep(50);
    }
    assert.ok(id, `no dialog titled "${title}" appeared within 20 s`);
    for (let attempt = 1; attempt <= 3 && id; attempt++) {
      xdotool('windowfocus', '--sync', id);
      for (const k of keys) {
        if (k.type !== undefined) xdotool('type', '--delay', '20', k.type);
        else xdotool('key', k);
      }
      for (let i = 0; i < 60 && id; i++) {
        id = dialogWindow(title);
        if (id) await sleep(50);
      }
    }
    assert.equal(id, undefined, `the dialog "${title}" stayed open after three answers`);
  }

  // Refreshes the workspace's git state until the project shows `expected` (the refresh itself
  // runs at most once every 3 s).
  async function gitStateBecomes(expected) {
    const state = `(() => { const p = window.__nodaraDataLayer.projects.get(${JSON.stringify(projectId)});
      return { isDirty: p.isDirty, needsPush: p.needsPush }; })()`;
    for (let i = 0; i < 100; i++) {
      await run('dl.projects.verifyWorkspaceGitStatuses(arguments[0])', [workspaceId]);
      const now = await app.execute(`return ${state}`);
      if (now.isDirty === expected.isDirty && now.needsPush === expected.needsPush) return;
      await sleep(200);
    }
    assert.deepEqual(await app.execute(`return ${state}`), expected, 'the git state never came');
  }

  // Downloads the project into `base` through the folder dialog.
  async function download() {
    const title = `Select base folder to download "demo"`;
    await start('dl.projects.cloneAndActivate(' + JSON.stringify(projectId) + ')');
    // The chooser may open on its recent-files view, where a typed path goes nowhere: go home
    // first, type the folder into the location bar and press Open.
    await answerDialog(title, 'alt+Home', 'ctrl+l', { type: base }, 'alt+o');
    await finished('the download');
    return project();
  }

  before(async () => {
    ({ user } = await accountUser(service, EMAIL, PASSWORD));
    bare = demoRemote(user);
    base = join(user.env.HOME, 'code');
    mkdirSync(base, { recursive: true });

    ({ driver, app } = await launchApp(user.env));
    await logIn(app, EMAIL, PASSWORD);
    await armTestHandles(app, { handles: ['__nodaraDataLayer'], email: EMAIL });
  });

  after(async () => {
    await endDesktop({ app, driver, user, credentials: [SESSION_CREDENTIAL] });
    await service.dispose();
  });

  it('adds a project from a local bare repository, not downloaded yet', async () => {
    workspaceId = await addWorkspace(app, 'Desk');
    const added = await run(
      `dl.projects.addProject({ name: 'demo', path: '', type: 'remote', icon: 'code',
         workspaceId: arguments[0], repoUrl: arguments[1] })`,
      [workspaceId, bare],
    );
    projectId = added.id;
    assert.equal(added.isCloned, false);
    assert.equal(added.path, '');
    assert.equal(added.repoUrl, bare);
  });

  it('downloads it into the folder picked in the native dialog', async () => {
    const cloned = await download();
    assert.equal(cloned.path, join(base, 'demo'));
    assert.equal(cloned.status, 'idle');
    assert.equal(cloned.isCloned, true);
    assert.equal(readFileSync(join(base, 'demo', 'README.md'), 'utf8'), '# demo\n');
  });

  it('turns dirty after a change, then needs-push after the commit', async () => {
    const folder = join(base, 'demo');
    await gitStateBecomes({ isDirty: false, needsPush: false });
    writeFileSync(join(folder, 'README.md'), '# demo\n\nwork in progress\n');
    await gitStateBecomes({ isDirty: true, needsPush: false });
    git(folder, '-c', 'user.email=e2e@example.com', 'commit', '-q', '-am', 'notes');
    await gitStateBecomes({ isDirty: false, needsPush: true });
  });

  it('offloads the folder after the unsaved-work warning, keeping the record', async () => {
    await start('dl.projects.offloadProject(' + JSON.stringify(projectId) + ')');
    await answerDialog('Offload Project - Unsaved Data', 'Return');
    assert.equal(await finished('the offload'), true);
    assert.equal(existsSync(join(base, 'demo')), false);
    assert.ok(existsSync(base), 'the base folder went with the project folder');
    const offloaded = await project();
    assert.equal(offloaded.isCloned, false);
    assert.equal(offloaded.path, '');
    assert.equal(offloaded.status, 'idle');
  });

  it('downloads it again', async () => {
    const again = await download();
    assert.equal(again.path, join(base, 'demo'));
    assert.equal(again.isCloned, true);
    // The unpushed commit went with the offloaded folder; the remote's history came back.
    assert.equal(readFileSync(join(base, 'demo', 'README.md'), 'utf8'), '# demo\n');
  });

  it('deletes the folder with a link inside it, and the link target survives', async () => {
    const outside = join(user.root, 'shared-assets');
    mkdirSync(outside);
    writeFileSync(join(outside, 'keep.txt'), 'keep me\n');
    symlinkSync(outside, join(base, 'demo', 'assets'));
    await start('dl.projects.safeDeleteProject(' + JSON.stringify(projectId) + ')');
    // An untracked link is no work to save: the plain warning.
    await answerDialog('Delete Project', 'Return');
    assert.equal(await finished('the delete'), true);
    assert.equal(existsSync(join(base, 'demo')), false);
    assert.equal(readFileSync(join(outside, 'keep.txt'), 'utf8'), 'keep me\n');
    assert.ok(existsSync(base), 'the base folder went with the project folder');
    assert.equal(await project(), null);
    assert.deepEqual(await run('dl.projects.ignoredRepoUrls()'), [bare]);
  });
});
