// Workspaces and projects kept in step across devices by the web deployment and the real companion
// service: two browser contexts are two devices of one user, a third is a second user. The
// workspace and project views are not built yet, so the tests drive the stores through the
// data-layer handle that an automated page arms with a storage flag.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { launchBrowser, uniqueEmail, logIn } from './support/browser.mjs';
import { Service } from './support/service.mjs';

const PASSWORD = 'correct-horse-9';
const DATA_LAYER_FLAG = 'nodara-e2e-data-layer';

describe('workspace and project sync between devices', () => {
  const alice = { email: uniqueEmail('alice') };
  const bob = { email: uniqueEmail('bob') };
  let service;
  let browser;
  // Alice's two devices and Bob's one.
  let laptop;
  let desktop;
  let bobsLaptop;
  // Ids made along the way, shared by the steps below.
  const ids = {};
  // Why the steps cannot run against this build of the service, if they cannot.
  let pending = null;

  async function device(account) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    await context.addInitScript((flag) => localStorage.setItem(flag, '1'), DATA_LAYER_FLAG);
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    // Removing a project asks for confirmation; in the browser that is the page's own dialog.
    page.on('dialog', (d) => void d.accept());
    await page.goto(service.url);
    await logIn(page, account.email, PASSWORD);
    await page.getByTestId('session-user').filter({ hasText: account.email }).waitFor();
    await page.waitForFunction(() => !!window.__nodaraDataLayer, null, { timeout: 20000 });
    return { context, page, errors };
  }

  // A full sync on that device; fails unless it reached the service and finished cleanly.
  async function sync({ page }) {
    const status = await page.evaluate(async () => {
      const { sync } = window.__nodaraDataLayer;
      // A sync already running (login, focus) may have started before the change: run a fresh one.
      if (sync.syncStatus() === 'syncing') await sync.fetchAndSync();
      await sync.fetchAndSync();
      return sync.syncStatus();
    });
    assert.equal(status, 'success', 'the full sync did not succeed');
  }

  const workspaces = ({ page }) =>
    page.evaluate(() =>
      window.__nodaraDataLayer.workspaces
        .workspaces()
        .map((w) => ({ id: w.id, name: w.name, role: w.role ?? null })),
    );
  const projectNames = ({ page }, workspaceId) =>
    page.evaluate(
      (id) =>
        window.__nodaraDataLayer.projects
          .projects()
          .filter((p) => p.workspaceId === id)
          .map((p) => p.name),
      workspaceId,
    );
  const tombstones = ({ page }) =>
    page.evaluate(() => ({
      workspaces: window.__nodaraDataLayer.workspaces.deletedIds(),
      projects: window.__nodaraDataLayer.projects.deletedIds(),
    }));

  // What the service lists for the account, tombstones included.
  async function serviceList(account) {
    const res = await fetch(`${service.url}/api/workspace/my-workspaces`, {
      headers: { Authorization: `Bearer ${account.token}` },
    });
    assert.equal(res.status, 200);
    return res.json();
  }

  async function addProject({ page }, workspaceId, name) {
    return page.evaluate(
      async ([workspaceId, name]) => {
        const p = await window.__nodaraDataLayer.projects.addProject({
          name,
          path: '',
          type: 'remote',
          icon: 'code',
          workspaceId,
          repoUrl: `https://git.example/team/${name}.git`,
        });
        return p.id;
      },
      [workspaceId, name],
    );
  }

  before(async () => {
    service = new Service();
    await service.start();
    alice.token = await service.verifiedAccount(alice.email, PASSWORD);
    bob.token = await service.verifiedAccount(bob.email, PASSWORD);
    const probe = await fetch(`${service.url}/api/workspace/my-workspaces`, {
      headers: { Authorization: `Bearer ${alice.token}` },
    });
    if (probe.status === 404) {
      pending = 'the service has no workspace endpoints yet (my-workspaces answers 404)';
    }
    browser = await launchBrowser();
  });

  after(async () => {
    for (const d of [laptop, desktop, bobsLaptop]) {
      if (d) assert.deepEqual(d.errors, [], 'a page threw');
    }
    await browser?.close();
    await service?.dispose();
  });

  it("a first sign-in makes one 'My Workspace' that the user's second device shares", async (t) => {
    if (pending) return t.todo(pending);
    laptop = await device(alice);
    await sync(laptop);
    const mine = await workspaces(laptop);
    assert.equal(mine.length, 1);
    assert.match(mine[0].id, /^ws_main_[A-Za-z0-9]+$/);
    assert.equal(mine[0].name, 'My Workspace');
    ids.main = mine[0].id;
    desktop = await device(alice);
    await sync(desktop);
    assert.deepEqual(await workspaces(desktop), mine);
  });

  it('a workspace and a project made while the service is down reach the other device', async (t) => {
    if (pending) return t.todo(pending);
    await service.stop();
    ids.lab = await laptop.page.evaluate(
      () => window.__nodaraDataLayer.workspaces.add('Offline Lab', 'beaker', 'green').id,
    );
    ids.offlineApi = await addProject(laptop, ids.lab, 'offline-api');
    await laptop.page.evaluate(async () => {
      // Reaches nothing: the sync ends as an error and keeps everything local.
      const { sync } = window.__nodaraDataLayer;
      await sync.fetchAndSync();
      if (sync.syncStatus() !== 'error') throw new Error(`sync status ${sync.syncStatus()}`);
    });
    await service.start();
    await sync(laptop);
    await sync(desktop);
    assert.deepEqual(
      (await workspaces(desktop)).map((w) => w.name),
      ['My Workspace', 'Offline Lab'],
    );
    assert.deepEqual(await projectNames(desktop, ids.lab), ['offline-api']);
  });

  it('a project and a workspace deleted on one device are gone on the other for good', async (t) => {
    if (pending) return t.todo(pending);
    ids.doomed = await addProject(laptop, ids.lab, 'doomed');
    await sync(laptop);
    await sync(desktop);
    assert.deepEqual(await projectNames(desktop, ids.lab), ['offline-api', 'doomed']);

    const removed = await laptop.page.evaluate(
      (id) => window.__nodaraDataLayer.projects.removeFromWorkspace(id),
      ids.doomed,
    );
    assert.equal(removed, true);
    // The service confirmed the delete: the tombstone goes.
    await laptop.page.waitForFunction(
      () => window.__nodaraDataLayer.projects.deletedIds().length === 0,
      null,
      { timeout: 20000 },
    );
    // The other device, then both again: the copy the desktop still had is never uploaded again.
    await sync(desktop);
    assert.deepEqual(await projectNames(desktop, ids.lab), ['offline-api']);
    await sync(desktop);
    await sync(laptop);
    assert.deepEqual(await projectNames(laptop, ids.lab), ['offline-api']);
    const listed = (await serviceList(alice)).flatMap((e) => e.projects ?? []);
    assert.ok(
      listed.every((p) => p.id !== ids.doomed || p.isDeleted),
      'the service lists the deleted project as alive',
    );

    // The owner deletes the workspace (a member would leave it).
    await desktop.page.evaluate((id) => window.__nodaraDataLayer.workspaces.remove(id), ids.lab);
    await sync(desktop);
    const lab = (await serviceList(alice)).find((e) => e.workspace.id === ids.lab);
    assert.ok(!lab || lab.workspace.isDeleted, 'the service lists the deleted workspace as alive');
    await sync(laptop);
    assert.deepEqual(
      (await workspaces(laptop)).map((w) => w.name),
      ['My Workspace'],
    );
    assert.deepEqual(await projectNames(laptop, ids.lab), []);
    await sync(laptop);
    await sync(desktop);
    assert.deepEqual(
      (await workspaces(desktop)).map((w) => w.name),
      ['My Workspace'],
    );
    assert.deepEqual(await tombstones(desktop), { workspaces: [], projects: [] });
  });

  it('a second user joins with an invite code as a member who cannot change projects', async (t) => {
    if (pending) return t.todo(pending);
    ids.team = await laptop.page.evaluate(
      () => window.__nodaraDataLayer.workspaces.add('Team', 'users', 'blue').id,
    );
    ids.web = await addProject(laptop, ids.team, 'web');
    ids.api = await addProject(laptop, ids.team, 'api');
    await sync(laptop);
    const code = await laptop.page.evaluate(
      (id) => window.__nodaraDataLayer.sync.generateInviteCode(id),
      ids.team,
    );
    assert.ok(code, 'no invite code');

    bobsLaptop = await device(bob);
    await sync(bobsLaptop);
    // Typed loosely: the code is trimmed and upper-cased before it is sent.
    const joined = await bobsLaptop.page.evaluate(
      (typed) => window.__nodaraDataLayer.sync.joinWorkspace(typed),
      `  ${code.toLowerCase()} `,
    );
    assert.equal(joined.id, ids.team);
    assert.equal(joined.name, 'Team');
    await sync(bobsLaptop);
    const team = (await workspaces(bobsLaptop)).find((w) => w.id === ids.team);
    assert.deepEqual(team, { id: ids.team, name: 'Team', role: 'Member' });
    assert.deepEqual(await projectNames(bobsLaptop, ids.team), ['web', 'api']);
    const canModify = await bobsLaptop.page.evaluate((id) => {
      const { workspaces } = window.__nodaraDataLayer;
      workspaces.setActive(id);
      return workspaces.canModifyProjects();
    }, ids.team);
    assert.equal(canModify, false);
  });

  it("an owner's role change reaches the member", async (t) => {
    if (pending) return t.todo(pending);
    const members = await laptop.page.evaluate(
      (id) => window.__nodaraDataLayer.sync.getWorkspaceMembers(id),
      ids.team,
    );
    const member = members.find((m) => m.role === 'Member');
    assert.ok(member, `no member listed: ${JSON.stringify(members)}`);
    await laptop.page.evaluate(
      ([id, userId]) => window.__nodaraDataLayer.sync.updateMemberRole(id, userId, 'Admin'),
      [ids.team, member.userId],
    );
    await sync(bobsLaptop);
    const team = (await workspaces(bobsLaptop)).find((w) => w.id === ids.team);
    assert.equal(team.role, 'Admin');
    assert.equal(
      await bobsLaptop.page.evaluate(() => window.__nodaraDataLayer.workspaces.canModifyProjects()),
      true,
    );
  });

  it("a change to a shared workspace reaches the other member's open app by itself", async (t) => {
    if (pending) return t.todo(pending);
    // The service tells the other members; their app runs a full sync on its own.
    await laptop.page.evaluate(
      (id) => window.__nodaraDataLayer.workspaces.update(id, { name: 'Team Alpha' }),
      ids.team,
    );
    await bobsLaptop.page.waitForFunction(
      (id) =>
        window.__nodaraDataLayer.workspaces.workspaces().find((w) => w.id === id)?.name ===
        'Team Alpha',
      ids.team,
      { timeout: 20000 },
    );
  });

  it('members of a workspace see who is present in it', async (t) => {
    if (pending) return t.todo(pending);
    const seen = await bobsLaptop.page.evaluate(async (id) => {
      const { workspaces, presence } = window.__nodaraDataLayer;
      workspaces.setActive(id);
      await presence.reportPresence();
      return { activity: presence.currentActivity() };
    }, ids.team);
    assert.deepEqual(seen.activity, { activity: 'Idle', context: 'Workspace' });
    const alicesView = await laptop.page.evaluate(async (id) => {
      const { workspaces, presence } = window.__nodaraDataLayer;
      workspaces.setActive(id);
      await presence.reportPresence();
      return presence.presence();
    }, ids.team);
    const bobThere = alicesView.find((p) => p.username === bob.email.split('@')[0]);
    assert.ok(bobThere, `Bob is not listed as present: ${JSON.stringify(alicesView)}`);
    assert.equal(bobThere.activity, 'Idle');
    assert.equal(bobThere.context, 'Workspace');
  });

  it("a reorder by one member leaves the other member's order alone", async (t) => {
    if (pending) return t.todo(pending);
    // Alice moves the team's first project last, and the team workspace to the top.
    await laptop.page.evaluate((id) => {
      const { projects, workspaces } = window.__nodaraDataLayer;
      projects.reorderProjects(id, 0, 1);
      const at = workspaces.workspaces().findIndex((w) => w.id === id);
      workspaces.reorderWorkspaces(at, 0);
    }, ids.team);
    await sync(laptop);
    assert.deepEqual(await projectNames(laptop, ids.team), ['api', 'web']);
    assert.equal((await workspaces(laptop))[0].id, ids.team);

    const bobsBefore = await workspaces(bobsLaptop);
    await sync(bobsLaptop);
    assert.deepEqual(await projectNames(bobsLaptop, ids.team), ['web', 'api']);
    assert.deepEqual(await workspaces(bobsLaptop), bobsBefore);

    // Alice's other device follows her own order.
    await sync(desktop);
    assert.deepEqual(await projectNames(desktop, ids.team), ['api', 'web']);
    assert.equal((await workspaces(desktop))[0].id, ids.team);
  });
});
