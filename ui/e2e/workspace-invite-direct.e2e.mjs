// A direct invitation between two people using the web deployment against the real companion
// service: the owner invites a user by alias, the invitee's open app announces it by itself, and
// once accepted the invitee syncs the shared workspace as a member while the owner's app hears of
// the acceptance. The workspace views are not built yet, so the pages' data-layer handle (armed by
// a storage flag in an automated browser) makes the calls.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { launchBrowser, uniqueEmail, logIn } from './support/browser.mjs';
import { Service } from './support/service.mjs';

const PASSWORD = 'correct-horse-9';
const DATA_LAYER_FLAG = 'nodara-e2e-data-layer';
const STREAM_OPEN = /\[UpdateService\] SSE connected to .*\/api\/user\/stream/;

describe('direct workspace invitation', () => {
  const owner = { email: uniqueEmail('inviter') };
  const invitee = { email: uniqueEmail('invitee'), alias: `invitee${process.pid}` };
  let service;
  let browser;
  const pages = [];

  async function open(account) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    await context.addInitScript((flag) => localStorage.setItem(flag, '1'), DATA_LAYER_FLAG);
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    const lines = [];
    page.on('console', (m) => lines.push(m.text()));
    await page.goto(service.url);
    await logIn(page, account.email, PASSWORD);
    await page.getByTestId('session-user').filter({ hasText: account.email }).waitFor();
    await page.waitForFunction(() => !!window.__nodaraDataLayer, null, { timeout: 20000 });
    // Events reach an app only while its signed-in event stream is open.
    for (let i = 0; !lines.some((l) => STREAM_OPEN.test(l)); i++) {
      if (i >= 300) throw new Error(`the event stream did not open:\n${lines.join('\n')}`);
      await new Promise((r) => setTimeout(r, 100));
    }
    const device = { context, page, errors };
    pages.push(device);
    return device;
  }

  async function sync({ page }) {
    const status = await page.evaluate(async () => {
      const { sync } = window.__nodaraDataLayer;
      if (sync.syncStatus() === 'syncing') await sync.fetchAndSync();
      await sync.fetchAndSync();
      return sync.syncStatus();
    });
    assert.equal(status, 'success', 'the full sync did not succeed');
  }

  const toast = ({ page }, title, message) =>
    page
      .getByRole('status')
      .filter({ hasText: title })
      .filter({ hasText: message })
      .waitFor({ timeout: 15000 });

  async function api(method, path, token, body) {
    const res = await fetch(`${service.url}${path}`, {
      method,
      headers: {
        Authorization: `Bearer ${token}`,
        ...(body ? { 'Content-Type': 'application/json' } : {}),
      },
      body: body ? JSON.stringify(body) : undefined,
    });
    return { status: res.status, body: await res.json().catch(() => null) };
  }

  before(async () => {
    service = new Service();
    await service.start();
    owner.token = await service.verifiedAccount(owner.email, PASSWORD);
    invitee.token = await service.verifiedAccount(invitee.email, PASSWORD);
    const named = await api('PUT', '/api/user/profile', invitee.token, {
      name: 'Invited Person',
      alias: invitee.alias,
    });
    assert.equal(named.status, 200, JSON.stringify(named.body));
    browser = await launchBrowser();
  });

  after(async () => {
    for (const d of pages) assert.deepEqual(d.errors, [], 'a page threw');
    await browser?.close();
    await service?.dispose();
  });

  it('the invitee sees the invitation and, once accepted, the shared workspace', async () => {
    const ownersApp = await open(owner);
    await sync(ownersApp);
    const workspaceId = await ownersApp.page.evaluate(
      () => window.__nodaraDataLayer.workspaces.add('Design Crew', 'users', 'blue').id,
    );
    await ownersApp.page.evaluate(
      ([id]) =>
        window.__nodaraDataLayer.projects.addProject({
          name: 'brand-site',
          path: '',
          type: 'remote',
          icon: 'code',
          workspaceId: id,
          repoUrl: 'https://git.example/crew/brand-site.git',
        }),
      [workspaceId],
    );
    await sync(ownersApp);

    const inviteesApp = await open(invitee);
    await sync(inviteesApp);
    assert.equal(
      (await inviteesApp.page.evaluate(() => window.__nodaraDataLayer.workspaces.workspaces()))
        .map((w) => w.id)
        .includes(workspaceId),
      false,
    );

    // Typed with stray spaces: the alias is trimmed before it is sent.
    const sent = await ownersApp.page.evaluate(
      ([id, alias]) => window.__nodaraDataLayer.sync.inviteByAlias(id, alias),
      [workspaceId, `  ${invitee.alias} `],
    );
    assert.ok(sent.invitationId, `no invitation made: ${JSON.stringify(sent)}`);

    // The invitee's open app announces it by itself, naming who invited them to what.
    const ownerName = owner.email.split('@')[0];
    await toast(
      inviteesApp,
      'Workspace Invitation',
      `${ownerName} invited you to join "Design Crew"`,
    );
    const pending = await api('GET', '/api/workspaceinvitation/pending', invitee.token);
    assert.equal(pending.status, 200);
    const invitation = pending.body.find((i) => i.id === sent.invitationId);
    assert.ok(invitation, `the invitation is not pending: ${JSON.stringify(pending.body)}`);

    // Accepted (the invitations list view is not built yet): the owner's app hears of it and
    // syncs, and the invitee's next sync brings the shared workspace with its project.
    const accepted = await api(
      'POST',
      `/api/workspaceinvitation/${sent.invitationId}/accept`,
      invitee.token,
      {},
    );
    assert.equal(accepted.status, 200, JSON.stringify(accepted.body));
    await toast(ownersApp, 'Invitation Accepted', 'joined "Design Crew"');

    await sync(inviteesApp);
    const shared = await inviteesApp.page.evaluate(
      (id) => window.__nodaraDataLayer.workspaces.workspaces().find((w) => w.id === id) ?? null,
      workspaceId,
    );
    assert.ok(shared, 'the shared workspace did not arrive');
    assert.equal(shared.name, 'Design Crew');
    assert.equal(shared.role, 'Member');
    const projects = await inviteesApp.page.evaluate(
      (id) =>
        window.__nodaraDataLayer.projects
          .projects()
          .filter((p) => p.workspaceId === id)
          .map((p) => p.name),
      workspaceId,
    );
    assert.deepEqual(projects, ['brand-site']);

    const members = await ownersApp.page.evaluate(
      (id) => window.__nodaraDataLayer.sync.getWorkspaceMembers(id),
      workspaceId,
    );
    assert.deepEqual(
      members.map((m) => m.role),
      ['Owner', 'Member'],
    );
    assert.equal(members[1].username, invitee.alias);
  });
});
