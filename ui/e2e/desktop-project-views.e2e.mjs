// The project views inside the real desktop host, with real git: a new project's folder proposed
// under the home folder the host names, its repository downloaded from its card into that folder,
// and the details dialog's tabs. Needs a display and a
// Secret Service: the suite runs it under Xvfb in a private D-Bus session.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import {
  SESSION_CREDENTIAL,
  accountUser,
  click,
  demoRemote,
  endDesktop,
  fill,
  gitAs,
  inProjectCard as inCard,
  launchApp,
  logIn,
  openProjectDetails,
  projectCardButton as cardButton,
  quickService,
  waitForWorkspaceView,
} from './support/desktop.mjs';

const EMAIL = 'desk-views@example.com';
const PASSWORD = 'correct horse battery';

describe('the project views in the desktop app', () => {
  const service = quickService();
  let user;
  let driver;
  let app;
  let bare;

  const git = (cwd, ...args) => gitAs(user.env, cwd, ...args);

  before(async () => {
    ({ user } = await accountUser(service, EMAIL, PASSWORD));
    // A team's remote to download from a card.
    bare = demoRemote(user);

    ({ driver, app } = await launchApp(user.env));
    await logIn(app, EMAIL, PASSWORD);
    await app.execute(`document.querySelector('[data-testid="nav-workspaces"]').click()`);
    await waitForWorkspaceView(app, 'My Workspace');
  });

  after(async () => {
    await endDesktop({ app, driver, user, credentials: [SESSION_CREDENTIAL] });
    await service.dispose();
  });

  it('downloads a repository from its card into the proposed folder', async () => {
    // A project known by its repository, whose proposed folder does not exist yet.
    await app.execute(`document.querySelector('[data-testid=workspace-menu]').click()`);
    await click(app, 'New Project');
    await app.waitFor(`!!document.querySelector('input[name=name]')`, 'the project dialog');
    await fill(app, 'name', 'demo');
    // The host names the home folder: the proposed folder is below it.
    assert.equal(
      await app.execute(`return document.querySelector('input[name=path]').value`),
      join(user.env.HOME, 'Nodara', 'Projects', 'demo'),
    );
    await fill(app, 'repoUrl', bare);
    await app.execute(`document.querySelector('[data-testid=project-submit]').click()`);
    await app.waitFor(inCard('demo', 'true'), 'the new card');
    assert.ok(
      await app.execute(
        `return !!${inCard('demo', "card.textContent.includes('Project not cloned locally')")}`,
      ),
    );

    await app.waitFor(
      `(() => { const b = ${cardButton('demo', 'Download Project')}; b?.click(); return !!b; })()`,
      'the Download Project button',
    );
    await app.waitFor(`!!${cardButton('demo', 'Start')}`, 'the downloaded card');
    // The project's folder is the base the repository is cloned into.
    const clone = join(user.env.HOME, 'Nodara', 'Projects', 'demo', 'demo');
    assert.ok(existsSync(join(clone, 'README.md')), 'the clone is on disk');
    assert.equal(git(clone, 'remote', 'get-url', 'origin').trim(), bare);
  });

  it("the details dialog's tabs", async () => {
    await openProjectDetails(app, 'demo');
    const details = (expression) =>
      app.execute(
        `const d = document.querySelector('[data-testid=project-details]'); return ${expression};`,
      );
    assert.match(await details('d.textContent'), /Clean/);
    assert.equal(
      await details(`d.querySelector('[data-testid=details-path]').textContent.trim()`),
      join(user.env.HOME, 'Nodara', 'Projects', 'demo', 'demo'),
    );
    for (const [tab, shows] of [
      ['Tasks', null],
      ['Secrets', null],
      ['Tools & Environment', 'No tools linked yet.'],
      ['Overview', 'Open IDE'],
    ]) {
      await app.execute(
        `[...document.querySelectorAll('[data-testid=project-details] [role=tab]')]
           .find((b) => b.textContent.trim() === arguments[0]).click()`,
        [tab],
      );
      await app.waitFor(
        `[...document.querySelectorAll('[data-testid=project-details] [role=tab].on')]
           .some((b) => b.textContent.trim() === ${JSON.stringify(tab)})`,
        `the tab ${tab}`,
      );
      if (shows)
        await app.waitFor(
          `document.querySelector('[data-testid=project-details]').textContent.includes(${JSON.stringify(shows)})`,
          `${shows} on the tab ${tab}`,
        );
    }
  });
});
