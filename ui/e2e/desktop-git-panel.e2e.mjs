// The source control view inside the real desktop host, with real repositories: two clones of a
// local bare upstream, driven through the panel as a user would (stage, unstage, a Shift range,
// discard, commit, push, pull, "Commit & Sync", a file with a blank and a non-ASCII name, an AI
// commit message from a fake provider on loopback, tests before a push). A `git` wrapper first
// on the app's PATH logs every git command the app runs, so the test can tell what never ran.
// Needs a display and a Secret Service: the suite runs it under Xvfb in a private D-Bus session.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import {
  appendFileSync,
  chmodSync,
  existsSync,
  mkdirSync,
  readFileSync,
  writeFileSync,
} from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { binary, makeUser } from '../../host/e2e/user-env.mjs';
import {
  SESSION_CREDENTIAL,
  armTestHandles,
  click,
  endDesktop,
  launchApp,
  runInPage,
  shownUser,
  until,
} from './support/desktop.mjs';

const USER_ID = 'desk-git';
const EMAIL = 'desk-git@example.com';
const AI_MESSAGE = 'feat: add a greeting file';
const ODD_NAME = 'ä b.txt';
const b64url = (value) => Buffer.from(JSON.stringify(value)).toString('base64url');
const TOKEN = `${b64url({ alg: 'HS256', typ: 'JWT' })}.${b64url({ sub: USER_ID, email: EMAIL, provider: 'local' })}.c2lnbmF0dXJl`;
const IDENTITY = {
  GIT_AUTHOR_NAME: 'Desk Git',
  GIT_AUTHOR_EMAIL: EMAIL,
  GIT_COMMITTER_NAME: 'Desk Git',
  GIT_COMMITTER_EMAIL: EMAIL,
  GIT_CONFIG_NOSYSTEM: '1',
  GIT_TERMINAL_PROMPT: '0',
};

const user = makeUser();
const { root } = user;
const wrapperDir = join(root, 'wrapped-bin');
const gitLog = join(root, 'git-commands.log');
const appEnv = {
  ...user.env,
  ...IDENTITY,
  GIT_CONFIG_GLOBAL: join(user.env.HOME, '.gitconfig'),
  GIT_LOG: gitLog,
  PATH: `${wrapperDir}:${process.env.PATH}`,
};
const code = join(user.env.HOME, 'code');
const upstream = join(root, 'upstream.git');
const alpha = join(code, 'alpha');
const beta = join(code, 'beta');

/** Runs git for the test itself (not through the wrapper), as the same identity. */
function git(cwd, ...args) {
  return execFileSync('git', args, {
    cwd,
    env: { ...process.env, ...IDENTITY, HOME: user.env.HOME, GIT_CONFIG_GLOBAL: '/dev/null' },
    encoding: 'utf8',
  });
}

/** The git commands the app ran so far, one "folder<TAB>arguments" line each. */
const appGitLines = () =>
  existsSync(gitLog) ? readFileSync(gitLog, 'utf8').split('\n').filter(Boolean) : [];

/** A loopback stand-in for a local Ollama server: answers every prompt with AI_MESSAGE. */
function fakeOllama() {
  const prompts = [];
  const server = createServer((req, res) => {
    const cors = {
      'Access-Control-Allow-Origin': '*',
      'Access-Control-Allow-Headers': '*',
      'Access-Control-Allow-Methods': 'POST, OPTIONS',
    };
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      if (req.method === 'OPTIONS') return res.writeHead(204, cors).end();
      prompts.push(JSON.parse(Buffer.concat(chunks).toString('utf8')));
      res.writeHead(200, { ...cors, 'Content-Type': 'application/json' });
      res.end(JSON.stringify({ response: `${AI_MESSAGE}\n` }));
    });
  });
  return {
    prompts,
    start: () => new Promise((r) => server.listen(0, '127.0.0.1', () => r(server.address().port))),
    stop: () => new Promise((r) => server.close(r)),
  };
}

// ---- Page expressions ----
const cardOf = (name) =>
  `[...document.querySelectorAll('app-git-panel [data-testid=git-repo]')].find((s) => s.querySelector('.repo-name')?.textContent.trim() === ${JSON.stringify(name)})`;
/** The shown names of a card's list ("staged" or "changes"). */
const listOf = (name, list) =>
  `[...(${cardOf(name)})?.querySelectorAll('[data-testid=git-${list}] .file .name') ?? []].map((n) => n.textContent)`;
const rowOf = (name, list, shown) =>
  `[...(${cardOf(name)})?.querySelectorAll('[data-testid=git-${list}] .file') ?? []].find((r) => r.querySelector('.name').textContent === ${JSON.stringify(shown)})`;

describe('the source control view in the desktop app', () => {
  const ollama = fakeOllama();
  let driver;
  let app;
  const ids = {};

  const run = (body, args) => runInPage(app, body, args);

  const list = (name, which) => app.execute(`return ${listOf(name, which)}`);
  const waitForList = async (name, which, expected) => {
    const want = JSON.stringify(expected);
    await app.waitFor(
      `JSON.stringify(${listOf(name, which)}) === ${JSON.stringify(want)}`,
      `${name}'s ${which} to be ${want} (now ${JSON.stringify(await list(name, which))})`,
    );
  };
  /** Clicks a row (with modifier keys) or one of its buttons, named by its tooltip. */
  const clickRow = (name, which, shown, init = {}) =>
    app.waitFor(
      `(() => { const r = ${rowOf(name, which, shown)}; if (!r) return false;
         r.dispatchEvent(new MouseEvent('click', { bubbles: true, ...${JSON.stringify(init)} })); return true; })()`,
      `the row ${shown} in ${name}'s ${which}`,
    );
  const rowButton = (name, which, shown, title) =>
    app.waitFor(
      `(() => { const b = (${rowOf(name, which, shown)})?.querySelector('button[title=${JSON.stringify(title)}]');
         if (!b) return false; b.click(); return true; })()`,
      `${title} on ${shown}`,
    );
  const cardButton = (name, text) =>
    app.waitFor(
      `(() => { const b = [...(${cardOf(name)})?.querySelectorAll('button') ?? []].find((x) => x.textContent.trim().replace(/\\s+\\d+$/, '') === ${JSON.stringify(text)} || x.title === ${JSON.stringify(text)});
         if (!b || b.disabled) return false; b.click(); return true; })()`,
      `the button ${text} in ${name}'s card`,
    );
  const typeMessage = (name, text) =>
    app.waitFor(
      `(() => { const t = (${cardOf(name)})?.querySelector('[data-testid=git-message]'); if (!t) return false;
         t.value = ${JSON.stringify(text)}; t.dispatchEvent(new Event('input', { bubbles: true })); return true; })()`,
      `the message box of ${name}`,
    );
  const messageBox = (name) =>
    app.execute(`return (${cardOf(name)})?.querySelector('[data-testid=git-message]')?.value`);
  const toggleFilter = async (item) => {
    await app.execute(`document.querySelector('[data-testid=git-filter]').click()`);
    await click(app, item);
    await app.execute(`document.querySelector('[data-testid=git-filter]').click()`);
  };
  const expand = (name) =>
    app.waitFor(
      `(() => { const c = ${cardOf(name)}; if (!c) return false;
         if (c.querySelector('.repo-head').getAttribute('aria-expanded') !== 'true') c.querySelector('.repo-head').click();
         return !!c.querySelector('[data-testid=git-message]') || !!c.querySelector('.muted'); })()`,
      `the card of ${name}`,
    );
  const refreshAll = () =>
    app.waitFor(
      `(() => { const b = document.querySelector('[data-testid=git-refresh-all]'); if (!b || b.disabled) return false; b.click(); return true; })()`,
      'the refresh button',
    );

  /** Waits for the native "Git Error" box and closes it from the keyboard, as a user would. */
  async function dismissGitError() {
    const xdotool = (...args) =>
      execFileSync('xdotool', args, { env: user.env, encoding: 'utf8' }).trim();
    const id = await until('the "Git Error" message box', () => {
      try {
        return xdotool('search', '--onlyvisible', '--name', '^Git Error$').split('\n')[0];
      } catch {
        return null; // xdotool exits 1 while nothing matches
      }
    });
    xdotool('windowfocus', '--sync', id);
    xdotool('key', 'Return');
    await until('the "Git Error" box to close', () => {
      try {
        xdotool('search', '--onlyvisible', '--name', '^Git Error$');
        return false;
      } catch {
        return true;
      }
    });
  }

  before(async () => {
    if (!existsSync(binary)) throw new Error(`desktop host not built: ${binary}`);
    // A wrapper that notes each git command the app runs and hands it to the real git.
    mkdirSync(wrapperDir, { recursive: true });
    const realGit = execFileSync('sh', ['-c', 'command -v git'], { encoding: 'utf8' }).trim();
    writeFileSync(
      join(wrapperDir, 'git'),
      `#!/bin/sh\nprintf '%s\\t%s\\n' "$(pwd -P)" "$*" >> "$GIT_LOG"\nexec ${realGit} "$@"\n`,
    );
    chmodSync(join(wrapperDir, 'git'), 0o755);
    writeFileSync(appEnv.GIT_CONFIG_GLOBAL, '');

    // The upstream with a first commit, and two clones of it.
    mkdirSync(code, { recursive: true });
    git(root, 'init', '-q', '--bare', '-b', 'main', upstream);
    const seed = join(root, 'seed');
    git(root, 'clone', '-q', upstream, seed);
    git(seed, 'checkout', '-q', '-b', 'main');
    for (const n of [1, 2, 3, 4]) writeFileSync(join(seed, `f${n}.txt`), `file ${n}\n`);
    // Tests that always fail, for the tests-before-push question.
    writeFileSync(
      join(seed, 'package.json'),
      JSON.stringify({ name: 'alpha', scripts: { test: 'node -e "process.exit(3)"' } }),
    );
    git(seed, 'add', '.');
    git(seed, 'commit', '-q', '-m', 'first');
    git(seed, 'push', '-q', '-u', 'origin', 'main');
    git(code, 'clone', '-q', upstream, alpha);
    git(code, 'clone', '-q', upstream, beta);
    // alpha has work in progress: four changed files.
    for (const n of [1, 2, 3, 4]) appendFileSync(join(alpha, `f${n}.txt`), 'changed\n');

    const ollamaPort = await ollama.start();
    const dataFolder = join(user.env.XDG_DATA_HOME, 'dev.nodara.app');
    mkdirSync(dataFolder, { recursive: true });
    writeFileSync(
      join(dataFolder, 'nodara_auth.bin'),
      JSON.stringify({
        jwt_token: TOKEN,
        current_user: {
          id: USER_ID,
          email: EMAIL,
          name: 'Desk',
          avatarUrl: null,
          provider: 'local',
          globalRole: 'user',
        },
      }),
    );
    writeFileSync(
      join(dataFolder, `nodara_user_profile_${USER_ID}.bin`),
      JSON.stringify({
        profile: {
          name: 'Desk',
          aiSettings: {
            provider: 'ollama',
            apiKeys: [{ id: 'local-llm', name: 'Local', provider: 'ollama' }],
            activeKeyIds: ['local-llm'],
            activeKeyMode: 'priority',
            ollamaUrl: `http://127.0.0.1:${ollamaPort}`,
            ollamaModel: 'tiny',
          },
        },
      }),
    );

    ({ driver, app } = await launchApp(appEnv));
    assert.equal(await shownUser(app), EMAIL);
    await armTestHandles(app, { handles: ['__nodaraDataLayer'] });
    for (const [name, path] of [
      ['alpha', alpha],
      ['beta', beta],
    ]) {
      const p = await run(
        `dl.projects.addProject({ name: arguments[0], path: arguments[1], type: 'local', icon: 'code', stack: 'node', ide: 'none' })`,
        [name, path],
      );
      assert.equal(p.isCloned, true, `${name} is not seen as cloned`);
      ids[name] = p.id;
    }
    await app.waitFor(
      `(() => { const b = document.querySelector('[data-testid=nav-git]'); b?.click(); return !!document.querySelector('app-git-panel'); })()`,
      'the source control view',
    );
  });

  after(async () => {
    await endDesktop({ app, driver, user, credentials: [SESSION_CREDENTIAL] });
    await ollama.stop();
  });

  it('lists the dirty repository only, and stages, unstages, Shift-selects and discards', async () => {
    await app.waitFor(`!!(${cardOf('alpha')})`, "alpha's card");
    assert.equal(
      await app.execute(`return !!(${cardOf('beta')})`),
      false,
      'a clean clone is listed',
    );
    await expand('alpha');
    await waitForList('alpha', 'changes', ['f1.txt', 'f2.txt', 'f3.txt', 'f4.txt']);
    await app.waitFor(
      `(${cardOf('alpha')}).querySelector('[data-testid=git-branch]')?.textContent.trim() === 'main'`,
      'the branch in the card header',
    );

    await rowButton('alpha', 'changes', 'f1.txt', 'Stage');
    await waitForList('alpha', 'staged', ['f1.txt']);
    await waitForList('alpha', 'changes', ['f2.txt', 'f3.txt', 'f4.txt']);
    assert.match(git(alpha, 'status', '--porcelain'), /^M {2}f1\.txt$/m);

    await rowButton('alpha', 'staged', 'f1.txt', 'Unstage');
    await waitForList('alpha', 'staged', []);
    assert.match(git(alpha, 'status', '--porcelain'), /^ M f1\.txt$/m);

    // A plain click anchors, Shift adds the rows up to the clicked one.
    await clickRow('alpha', 'changes', 'f1.txt');
    await clickRow('alpha', 'changes', 'f3.txt', { shiftKey: true });
    assert.deepEqual(
      await app.execute(
        `return [...(${cardOf('alpha')}).querySelectorAll('[data-testid=git-changes] .file.selected .name')].map((n) => n.textContent)`,
      ),
      ['f1.txt', 'f2.txt', 'f3.txt'],
    );
    await cardButton('alpha', 'Stage Selected / All');
    await waitForList('alpha', 'staged', ['f1.txt', 'f2.txt', 'f3.txt']);
    await waitForList('alpha', 'changes', ['f4.txt']);
    assert.equal(
      git(alpha, 'status', '--porcelain'),
      'M  f1.txt\nM  f2.txt\nM  f3.txt\n M f4.txt\n',
    );

    await rowButton('alpha', 'changes', 'f4.txt', 'Discard');
    const question = await app.waitFor(
      `document.querySelector('app-git-panel app-confirm-modal .message')?.textContent`,
      'the discard question',
    );
    assert.equal(
      question,
      'Are you sure you want to discard changes in f4.txt?\nThis action cannot be undone.',
    );
    await click(app, 'Confirm');
    await waitForList('alpha', 'changes', []);
    assert.equal(readFileSync(join(alpha, 'f4.txt'), 'utf8'), 'file 4\n');
  });

  it('commits the staged files with a multi-line message', async () => {
    const message = 'feat: three files\n\nThe body says why,\nover two lines.';
    await typeMessage('alpha', message);
    await cardButton('alpha', 'Commit');
    await until('the commit', () => git(alpha, 'log', '-1', '--format=%B').trim() === message);
    await waitForList('alpha', 'staged', []);
    assert.equal(await messageBox('alpha'), '');
    assert.equal(git(alpha, 'status', '--porcelain'), '');
    await app.waitFor(
      `(${cardOf('alpha')}).querySelector('[data-testid=git-ahead]')?.textContent.trim() === '1'`,
      'PUSH to show one commit ahead',
    );
  });

  it('pushes from one clone and pulls into the other', async () => {
    await cardButton('alpha', 'PUSH');
    const head = git(alpha, 'rev-parse', 'HEAD').trim();
    await until('the push', () => git(upstream, 'rev-parse', 'main').trim() === head);
    await app.waitFor(
      `!(${cardOf('alpha')})?.querySelector('[data-testid=git-ahead]')`,
      'the ahead count to go',
    );

    // beta has nothing to commit: it shows once "Dirty Only" is off.
    await toggleFilter('Dirty Only');
    await app.waitFor(`!!(${cardOf('beta')})`, "beta's card");
    await expand('beta');
    await cardButton('beta', 'PULL');
    await until('the pull', () => git(beta, 'rev-parse', 'HEAD').trim() === head);
    assert.equal(readFileSync(join(beta, 'f1.txt'), 'utf8'), 'file 1\nchanged\n');
  });

  it('stages and diffs a file named with a blank and a non-ASCII letter, shown as text', async () => {
    writeFileSync(join(alpha, ODD_NAME), 'hello <b>&amp;</b>\nsecond line\n');
    await refreshAll();
    await waitForList('alpha', 'changes', [ODD_NAME]);
    await rowButton('alpha', 'changes', ODD_NAME, 'Stage');
    await waitForList('alpha', 'staged', [ODD_NAME]);
    assert.equal(git(alpha, 'diff', '--cached', '--name-only', '-z'), `${ODD_NAME}\0`);

    await app.execute(
      `(${rowOf('alpha', 'staged', ODD_NAME)}).dispatchEvent(new MouseEvent('dblclick', { bubbles: true }))`,
    );
    await app.waitFor(
      `document.querySelector('app-git-diff-viewer .file')?.textContent === ${JSON.stringify(ODD_NAME)}`,
      'the diff heading',
    );
    const rows = await app.waitFor(
      `(() => { const r = [...document.querySelectorAll('app-git-diff-viewer .row')]; return r.length ? r.map((x) => [x.className, x.textContent]) : null; })()`,
      'the diff rows',
    );
    const added = rows.find(([, text]) => text.endsWith('+hello <b>&amp;</b>'));
    assert.ok(added, JSON.stringify(rows));
    assert.match(added[0], /k-add/);
    assert.match(added[1], /^\s*1\+hello/, 'the new line number is shown');
    assert.equal(
      await app.execute(`return document.querySelectorAll('app-git-diff-viewer b').length`),
      0,
      'diff text became markup',
    );
  });

  it('writes the commit message with the AI provider from the staged diff', async () => {
    await cardButton('alpha', 'Generate with AI');
    await app.waitFor(
      `(${cardOf('alpha')}).querySelector('[data-testid=git-message]').value === ${JSON.stringify(AI_MESSAGE)}`,
      'the AI message in the box',
    );
    assert.equal(ollama.prompts.length, 1);
    assert.ok(ollama.prompts[0].prompt.includes('+hello <b>&amp;</b>'), 'the diff was not sent');
    await cardButton('alpha', 'Commit');
    await until(
      'the AI-written commit',
      () => git(alpha, 'log', '-1', '--format=%s').trim() === AI_MESSAGE,
    );
  });

  it('"Commit & Sync" whose pull fails keeps the commit and pushes nothing', async () => {
    // The upstream moves on from beta, so alpha's history diverges and its pull refuses.
    writeFileSync(join(beta, 'f2.txt'), 'from beta\n');
    git(beta, 'commit', '-q', '-am', 'beta change');
    git(beta, 'push', '-q');
    const upstreamHead = git(upstream, 'rev-parse', 'main').trim();
    writeFileSync(join(alpha, 'f3.txt'), 'from alpha\n');
    await refreshAll();
    await waitForList('alpha', 'changes', ['f3.txt']);
    await typeMessage('alpha', 'fix: local change');
    const before = appGitLines().length;
    await app.execute(`(${cardOf('alpha')}).querySelector('[data-testid=git-options]').click()`);
    await click(app, 'Commit & Sync');
    await dismissGitError();
    assert.equal(git(alpha, 'log', '-1', '--format=%s').trim(), 'fix: local change');
    assert.equal(git(upstream, 'rev-parse', 'main').trim(), upstreamHead, 'something was pushed');
    assert.equal(await messageBox('alpha'), '');
    const ran = appGitLines()
      .slice(before)
      .map((l) => l.split('\t')[1] ?? '');
    assert.deepEqual(
      ran.filter((a) => /^(commit|fetch|pull|push)\b/.test(a)).map((a) => a.split(' ')[0]),
      ['commit', 'fetch', 'pull'],
    );
    // The choice became the default: the primary button now says so, on this device.
    assert.equal(
      await app.execute(
        `return (${cardOf('alpha')}).querySelector('[data-testid=git-primary]').textContent.trim()`,
      ),
      'Commit & Sync',
    );
    assert.equal(
      await app.execute(`return localStorage.getItem('git_default_commit_action')`),
      'commit_and_sync',
    );
  });

  it('failing tests declined stop the push before any git command', async () => {
    await toggleFilter('Run Tests before Sync');
    const before = appGitLines().length;
    await cardButton('alpha', 'PUSH');
    await app.waitFor(
      `document.querySelector('app-git-panel app-confirm-modal h2')?.textContent.trim() === 'Tests Failed'`,
      'the failed-tests question',
    );
    assert.equal(
      await app.execute(
        `return document.querySelector('app-git-panel app-confirm-modal .message').textContent`,
      ),
      'Tests failed. Do you want to continue?',
    );
    await click(app, 'Cancel');
    // A refresh after the answer: once its status call shows up, anything the push would have
    // started would have shown up before it.
    await refreshAll();
    await until('the refresh after the answer', () =>
      appGitLines()
        .slice(before)
        .some((l) => l.startsWith(`${alpha}\tstatus`)),
    );
    const ran = appGitLines()
      .slice(before)
      .map((l) => l.split('\t')[1] ?? '');
    assert.deepEqual(
      ran.filter((a) => /^(fetch|pull|push)\b/.test(a)),
      [],
      `git ran: ${ran.join(' | ')}`,
    );
  });
});
