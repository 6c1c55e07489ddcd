// The project views inside the real desktop host, with real git: a new project's folder proposed
// under the home folder the host names, its repository downloaded from its card into that folder,
// and the details dialog's tabs. Needs a display and a
// Secret Service: the suite runs it under Xvfb in a private D-Bus session.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { binary, makeUser } from '../../host/e2e/user-env.mjs';
import { Driver } from '../../host/e2e/webdriver.mjs';
import { button, click, endDesktop, fill, shownUser } from './support/desktop.mjs';
import { Service } from './support/service.mjs';

const CREDENTIAL = 'nodara_session_token';
const EMAIL = 'desk-views@example.com';
const PASSWORD = 'correct horse battery';

describe('the project views in the desktop app', () => {
  const service = new Service(['--hash-opslimit', '1', '--hash-memlimit', '8192']);
  let user;
  let driver;
  let app;
  let bare;

  const git = (cwd, ...args) =>
    execFileSync('git', args, {
      cwd,
      env: { ...user.env, GIT_AUTHOR_NAME: 'E2E', GIT_COMMITTER_NAME: 'E2E' },
      encoding: 'utf8',
    });

  const inCard = (name, expression) =>
    `(() => { const card = [...document.querySelectorAll('app-project-card')].find((c) =>
       c.querySelector('h3')?.textContent.trim() === ${JSON.stringify(name)});
       return card ? (${expression}) : undefined; })()`;
  const cardButton = (name, text) =>
    inCard(
      name,
      `[...card.querySelectorAll('button')].find((b) => b.textContent.trim() === ${JSON.stringify(text)})`,
    );

  before(async () => {
    await service.start();
    await service.verifiedAccount(EMAIL, PASSWORD);
    user = makeUser({ NODARA_API_URL: service.url });
    // A team's remote to download from a card.
    bare = join(user.root, 'remotes', 'demo.git');
    const seed = join(user.root, 'seed');
    mkdirSync(bare, { recursive: true });
    execFileSync('git', ['init', '-q', '--bare', '-b', 'main', bare]);
    execFileSync('git', ['init', '-q', '-b', 'main', seed]);
    writeFileSync(join(seed, 'README.md'), '# demo\n');
    git(seed, 'add', 'README.md');
    git(seed, '-c', 'user.email=e2e@example.com', 'commit', '-q', '-m', 'first');
    git(seed, 'push', '-q', bare, 'main');

    driver = await Driver.start(user.env);
    app = await driver.newSession(binary, ['--automation']);
    await app.waitForShell();
    await app.waitFor(`!!${button('Log in')}`, 'the login page');
    await fill(app, 'email', EMAIL);
    await fill(app, 'password', PASSWORD);
    await click(app, 'Log in');
    assert.equal(await shownUser(app), EMAIL);
    await app.execute(`document.querySelector('[data-testid="nav-workspaces"]').click()`);
    await app.waitFor(
      `document.querySelector('[data-testid=workspace-name]')?.textContent.includes('My Workspace')`,
      'the workspace view of the first workspace',
    );
  });

  after(async () => {
    await endDesktop({ app, driver, user, credentials: [CREDENTIAL] });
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
    await app.execute(`${inCard('demo', "card.querySelector('h3').click()")}`);
    await app.waitFor(`!!document.querySelector('[data-testid=project-details]')`, 'the details');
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
