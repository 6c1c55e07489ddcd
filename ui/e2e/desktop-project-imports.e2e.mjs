// Projects brought onto this machine through the native folder dialog of the real desktop host,
// with real git: two local repositories picked together in the multiple-selection dialog become
// two projects of the active workspace (named after their folders, their git state read), and a
// project known only by its repository (added on another device) is downloaded from its card
// into the folder picked in the dialog. The dialogs are answered from the keyboard through the X
// server. Needs a display, a Secret Service and the accessibility bus: the suite runs it under
// Xvfb in a private D-Bus session.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import {
  SESSION_CREDENTIAL,
  accountUser,
  click,
  endDesktop,
  inProjectCard as inCard,
  launchApp,
  logIn,
  openProjectDetails,
  projectCardButton as cardButton,
  quickService,
  waitForWorkspaceView,
} from './support/desktop.mjs';
import { nativeDialogs } from './support/native-dialogs.mjs';

const EMAIL = 'desk-imports@example.com';
const PASSWORD = 'correct horse battery';
const TEAM = { id: 'ws-desk-imports-team', name: 'Team' };
const SHOP = { id: 'proj-desk-imports-shop', name: 'shop' };

describe('projects brought in through the folder dialog of the desktop app', () => {
  const service = quickService();
  let user;
  let driver;
  let app;
  let dialogs;
  let code;
  let shopRemote;

  const git = (cwd, ...args) =>
    execFileSync('git', args, {
      cwd,
      env: {
        ...user.env,
        GIT_AUTHOR_NAME: 'E2E',
        GIT_AUTHOR_EMAIL: 'e2e@example.com',
        GIT_COMMITTER_NAME: 'E2E',
        GIT_COMMITTER_EMAIL: 'e2e@example.com',
      },
      encoding: 'utf8',
    });

  // A repository at `dir` on `branch` with one commit of `files`.
  function repository(dir, branch, files) {
    mkdirSync(dir, { recursive: true });
    git(dir, 'init', '-q', '-b', branch);
    for (const [name, text] of Object.entries(files)) writeFileSync(join(dir, name), text);
    git(dir, 'add', '.');
    git(dir, 'commit', '-q', '-m', 'first');
    return dir;
  }

  // A bare repository whose default branch is `branch`, seeded from `seed`.
  function remote(dir, branch, seed) {
    mkdirSync(dir, { recursive: true });
    git(dir, 'init', '-q', '--bare', '-b', branch);
    git(seed, 'push', '-q', dir, branch);
    return dir;
  }

  const cardText = (name) => app.execute(`return ${inCard(name, 'card.textContent')}`);
  const cardNames = () =>
    app.execute(
      `return [...document.querySelectorAll('app-project-card h3')].map((h) => h.textContent.trim()).sort()`,
    );

  // Opens the details dialog of `name`, returns what `read` (an expression over `d`, the
  // dialog) gives once `ready` holds, and closes the dialog again.
  async function fromDetails(name, ready, read) {
    await openProjectDetails(app, name);
    const details = (expression) =>
      `(() => { const d = document.querySelector('[data-testid=project-details]'); return d ? (${expression}) : undefined; })()`;
    await app.waitFor(details(ready), `the details of ${name}`);
    const value = await app.execute(`return ${details(read)}`);
    await app.execute(
      `document.querySelector('[data-testid=project-details] button[aria-label=Close]').click()`,
    );
    await app.waitFor(
      `!document.querySelector('[data-testid=project-details]')`,
      `the details of ${name} to close`,
    );
    return value;
  }

  before(async () => {
    let token;
    ({ user, token } = await accountUser(service, EMAIL, PASSWORD));
    dialogs = nativeDialogs(user.env);
    const remotes = join(user.root, 'remotes');
    // Three repositories side by side; the user picks two of them.
    code = join(user.env.HOME, 'code');
    const alpha = repository(join(code, 'alpha'), 'main', {
      'package.json': '{ "name": "alpha", "scripts": { "start": "node index.js" } }\n',
    });
    git(alpha, 'remote', 'add', 'origin', remote(join(remotes, 'alpha.git'), 'main', alpha));
    git(alpha, 'fetch', '-q', 'origin');
    git(alpha, 'branch', '-q', '-u', 'origin/main');
    const beta = repository(join(code, 'beta'), 'feature/login', { 'notes.txt': 'one\n' });
    writeFileSync(join(beta, 'notes.txt'), 'one\ntwo\n');
    repository(join(code, 'gamma'), 'main', { 'README.md': '# gamma\n' });
    // A team's repository whose default branch is not the usual one.
    const seed = repository(join(user.root, 'seed'), 'trunk', { 'README.md': '# shop\n' });
    shopRemote = remote(join(remotes, 'shop.git'), 'trunk', seed);

    // The project was added on another device: this one knows it by its repository only.
    for (const [path, body] of [
      ['/api/workspace', { ...TEAM, icon: 'layers', color: 'blue' }],
      [
        '/api/project',
        {
          ...SHOP,
          workspaceId: TEAM.id,
          type: 'remote',
          icon: 'git-branch',
          stack: 'node',
          repoUrl: shopRemote,
        },
      ],
    ]) {
      const created = await service.post(path, body, token);
      assert.equal(created.status, 201, `${path}: ${JSON.stringify(created.body)}`);
    }

    ({ driver, app } = await launchApp(user.env));
    await logIn(app, EMAIL, PASSWORD);
    await app.waitFor(
      `(() => { const b = document.querySelector('[data-testid=tree-workspace] button.select[title=Team]');
         b?.click(); return !!b; })()`,
      'the Team workspace in the sidebar',
    );
    await waitForWorkspaceView(app, 'Team');
  });

  after(async () => {
    await endDesktop({ app, driver, user, credentials: [SESSION_CREDENTIAL] });
    await service.dispose();
  });

  it('imports two folders picked together in the folder dialog, with their git state', async () => {
    await app.waitFor(inCard(SHOP.name, 'true'), 'the card of the project from the other device');
    await app.execute(`document.querySelector('[data-testid=workspace-menu]').click()`);
    await click(app, 'Import Local Folders');
    await dialogs.chooseFolders('Select one or more project folders', 'code', ['alpha', 'beta']);
    await dialogs.confirm('Import Complete', 'Successfully imported 2 projects.');

    await app.waitFor(
      `${inCard('alpha', 'true')} && ${inCard('beta', 'true')}`,
      'the cards of the imported folders',
    );
    assert.deepEqual(await cardNames(), ['alpha', 'beta', 'shop']);
    for (const name of ['alpha', 'beta']) {
      assert.ok(await app.execute(`return !!${cardButton(name, 'Start')}`), `${name} can start`);
      assert.doesNotMatch(await cardText(name), /Project not cloned locally/);
    }
    assert.match(await cardText('beta'), /Uncommitted changes \(Dirty\)/);
    assert.doesNotMatch(await cardText('alpha'), /Uncommitted changes/);
    assert.equal(
      await app.execute(
        `return ${inCard('alpha', "card.querySelector('.badge.stack').textContent.trim()")}`,
      ),
      'Node.js',
    );

    // Its origin became the project's repository: the folder can be offloaded and fetched again.
    assert.deepEqual(
      await fromDetails(
        'alpha',
        "d.textContent.includes('Clean')",
        `[d.querySelector('[data-testid=details-path]').textContent.trim(),
          [...d.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Offload Files')]`,
      ),
      [join(code, 'alpha'), true],
    );
    assert.equal(
      await fromDetails(
        'beta',
        "d.textContent.includes('Modified')",
        `d.querySelector('[data-testid=details-path]').textContent.trim()`,
      ),
      join(code, 'beta'),
    );
  });

  it('downloads a repository from its card into the folder picked in the dialog', async () => {
    assert.match(await cardText(SHOP.name), /Project not cloned locally/);
    const base = join(user.env.HOME, 'clones');
    mkdirSync(base);
    await app.execute(`${cardButton(SHOP.name, 'Download Project')}.click()`);
    await dialogs.chooseFolder(`Select base folder to download "${SHOP.name}"`, base);
    await app.waitFor(`!!${cardButton(SHOP.name, 'Start')}`, 'the downloaded card');
    assert.doesNotMatch(await cardText(SHOP.name), /Project not cloned locally/);

    const clone = join(base, SHOP.name);
    assert.equal(readFileSync(join(clone, 'README.md'), 'utf8'), '# shop\n');
    assert.equal(git(clone, 'branch', '--show-current').trim(), 'trunk');
    assert.equal(git(clone, 'remote', 'get-url', 'origin').trim(), shopRemote);
    assert.equal(
      await fromDetails(
        SHOP.name,
        "d.textContent.includes('Clean')",
        `d.querySelector('[data-testid=details-path]').textContent.trim()`,
      ),
      clone,
    );
  });

  it('shows the branch of each repository in the source control view', async () => {
    await app.execute(`document.querySelector('[data-testid=nav-git]').click()`);
    await app.waitFor(`!!document.querySelector('app-git-panel')`, 'the source control view');
    // Clean repositories are listed once the "Dirty Only" filter is off.
    await app.execute(`document.querySelector('[data-testid=git-filter]').click()`);
    await click(app, 'Dirty Only');
    const repo = (name) =>
      `[...document.querySelectorAll('app-git-panel [data-testid=git-repo]')].find((s) =>
         s.querySelector('.repo-name')?.textContent.trim() === ${JSON.stringify(name)})`;
    for (const [name, branch] of [
      ['alpha', 'main'],
      ['beta', 'feature/login'],
      [SHOP.name, 'trunk'],
    ]) {
      // A repository's branch is read when its card is opened.
      await app.waitFor(
        `(() => { const r = ${repo(name)}; r?.querySelector('.repo-head').click(); return !!r; })()`,
        `the repository ${name}`,
      );
      assert.equal(
        await app.waitFor(
          `${repo(name)}?.querySelector('[data-testid=git-branch]')?.textContent.trim()`,
          `the branch of ${name}`,
        ),
        branch,
      );
    }
  });
});
