// Project tasks and the sweeper in the real desktop host, with real processes and real files.
// A task's input holding shell syntax reaches its script as one verbatim argument and as its
// environment variable, and runs nothing else (a canary file survives, no marker file appears),
// whether the command is plain or uses a pipe. A .ps1 task runs its .sh twin where PowerShell is
// not installed, Stop ends a task's whole tree, and the sweeper's temporary-files step clears only
// this user's old regular files.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import {
  cpSync,
  existsSync,
  lstatSync,
  mkdirSync,
  readFileSync,
  readdirSync,
  symlinkSync,
  utimesSync,
  writeFileSync,
} from 'node:fs';
import { createServer } from 'node:net';
import { join, resolve } from 'node:path';
import { after, before, describe, it } from 'node:test';
import {
  SESSION_CREDENTIAL,
  accountUser,
  addLocalProject,
  addWorkspace,
  armTestHandles,
  click,
  endDesktop,
  launchApp,
  logIn,
  openProjectDetails,
  openSidebarEntry,
  openWorkspacesView,
  quickService,
  runInPage,
  tabLines as tabLinesOf,
  until,
  waitForTabLine,
} from './support/desktop.mjs';

const EMAIL = 'desk-tasks@example.com';
const PASSWORD = 'correct horse battery';
const FIXTURE = resolve(import.meta.dirname, 'fixtures', 'tasks-project');
// Every way a shell could be talked into running something: separators, substitutions,
// redirections, quotes and an expansion.
const HOSTILE =
  'x; rm -rf canary.txt; touch pwned-1 $(touch pwned-2) `touch pwned-3` && touch pwned-4 | touch pwned-5 > pwned-6 \'q\' "dq" ${HOME} *';

function alive(pid) {
  try {
    return !/^\S+ \(.*\) Z/.test(readFileSync(`/proc/${pid}/stat`, 'utf8'));
  } catch {
    return false;
  }
}

describe('project tasks and the sweeper in the desktop app', () => {
  const service = quickService();
  let user;
  let driver;
  let app;
  let tmp;
  let folder;
  let projectId;

  const run = (body, args) => runInPage(app, body, args);
  const tabLines = (id) => tabLinesOf(app, id);
  const waitForLine = (id, text, timeoutMs = 30_000) =>
    waitForTabLine(app, id, text, { timeoutMs });

  const seen = () =>
    existsSync(join(folder, 'seen.jsonl'))
      ? readFileSync(join(folder, 'seen.jsonl'), 'utf8')
          .trim()
          .split('\n')
          .map((l) => JSON.parse(l))
      : [];

  // Nothing but the task ran: the canary is there and no marker file appeared anywhere near.
  function assertNothingElseRan() {
    assert.equal(readFileSync(join(folder, 'canary.txt'), 'utf8'), 'canary\n');
    for (const place of [folder, user.env.HOME, join(folder, '.nodara', 'scripts')]) {
      const markers = readdirSync(place).filter((f) => f.startsWith('pwned'));
      assert.deepEqual(markers, [], `a marker appeared in ${place}`);
    }
  }

  before(async () => {
    // The sweeper's temporary folder is the app's own here, never the machine's /tmp.
    ({ user } = await accountUser(service, EMAIL, PASSWORD));
    tmp = join(user.env.HOME, 'tmp');
    mkdirSync(tmp, { recursive: true });
    user.env.TMPDIR = tmp;
    ({ driver, app } = await launchApp(user.env));
    await logIn(app, EMAIL, PASSWORD);
    await armTestHandles(app);
    const workspaceId = await addWorkspace(app, 'Automations');
    folder = join(user.env.HOME, 'code', 'automations');
    cpSync(FIXTURE, folder, { recursive: true });
    projectId = (await addLocalProject(app, 'automations', folder, workspaceId)).id;
    await run('dl.workspaces.setActive(arguments[0])', [workspaceId]);
  });

  after(async () => {
    await endDesktop({ app, driver, user, credentials: [SESSION_CREDENTIAL] });
    await service.dispose();
  });

  it('lists the tasks in the details dialog, offers an unnamed script, and runs a task from its form', async () => {
    await openWorkspacesView(app);
    await openProjectDetails(app, 'automations');
    await app.waitFor(
      `(() => { const t = [...document.querySelectorAll('[data-testid=project-details] [role=tab]')]
         .find((e) => e.textContent.trim() === 'Tasks');
         if (!t) return false; t.click(); return true; })()`,
      'the Tasks tab of the details dialog',
    );
    const names = await app.waitFor(
      `(() => { const n = [...document.querySelectorAll('app-project-tasks .task strong')].map((e) => e.textContent.trim());
         return n.length === 5 && n; })()`,
      'the five tasks',
    );
    assert.deepEqual(names, ['Echo Target', 'Echo Piped', 'Deploy', 'Linger', 'Cleanup Old']);
    const saved = JSON.parse(readFileSync(join(folder, '.nodara', 'tasks.json'), 'utf8'));
    assert.equal(saved.tasks.at(-1).command, 'bash ./.nodara/scripts/cleanup-old.sh');
    assert.equal(saved.tasks.at(-1).description, 'Auto-detected script');

    // A new task starts as the editor's draft; cancelling it changes nothing.
    await app.execute(`document.querySelector('[data-testid=new-task]').click();`);
    const draft = await app.waitFor(
      `(() => { const n = document.querySelector('[data-testid=task-name]');
         const c = document.querySelector('[data-testid=task-command]');
         return n && c && n.value && [n.value, c.value]; })()`,
      'the task editor',
    );
    assert.deepEqual(draft, ['New Automation', 'pwsh ./.nodara/scripts/new-script.ps1']);
    await click(app, 'Cancel');
    await app.waitFor(`!document.querySelector('[data-testid=task-editor]')`, 'the editor closed');

    await app.execute(
      `document.querySelector('app-project-tasks .task[data-task-id="task-echo"] [data-testid=run-task]').click();`,
    );
    await app.waitFor(
      `!!document.querySelector('app-project-tasks input[data-input-id=target]')`,
      'the input form',
    );
    await app.execute(
      `const input = document.querySelector('app-project-tasks input[data-input-id=target]');
       input.value = arguments[0];
       input.dispatchEvent(new Event('input', { bubbles: true }));
       document.querySelector('[data-testid=confirm-task]').click();`,
      [HOSTILE],
    );
    const tab = `task_${projectId}_task-echo`;
    await waitForLine(tab, '[nodara] ✔ Task "Echo Target" finalizada com sucesso.');
    assert.equal(
      await app.execute(`return !!document.querySelector('[data-testid=project-details]')`),
      false,
      'the details dialog stays open after Confirm',
    );
    const lines = await tabLines(tab);
    assert.ok(lines.includes('[nodara] ▶ Iniciando Task: "Echo Target"...'), lines.join('\n'));
    assert.ok(lines.includes('echo-args saw 1 argument(s)'), lines.join('\n'));
    assert.deepEqual(seen(), [{ script: 'echo-args.sh', args: [HOSTILE], env: HOSTILE }]);
    assertNothingElseRan();
    const label = await app.execute(
      `return document.querySelector('app-terminal-panel .tab[data-tab-id="${tab}"] .tab-label')?.textContent.trim()`,
    );
    assert.equal(label, '[Task] Echo Target');
  });

  it('a command with shell syntax still passes the input as one argument and runs nothing else', async () => {
    const file = JSON.parse(readFileSync(join(folder, '.nodara', 'tasks.json'), 'utf8'));
    const task = file.tasks.find((t) => t.id === 'task-piped');
    const project = await run('dl.projects.get(arguments[0])', [projectId]);
    await run('rn.tasks.executeTask(arguments[0], arguments[1], arguments[2])', [
      project,
      task,
      { target: HOSTILE },
    ]);
    assert.equal(
      await run('rn.tasks.taskStatuses()[arguments[0]]', [`task_${projectId}_task-piped`]),
      'success',
    );
    assert.deepEqual(seen().at(-1), {
      script: 'echo-args.sh',
      args: [HOSTILE, 'piped'],
      env: HOSTILE,
    });
    assert.equal(readFileSync(join(folder, 'piped.log'), 'utf8'), 'echo-args saw 2 argument(s)\n');
    assertNothingElseRan();
  });

  it('runs the .sh twin of a .ps1 task where pwsh is not installed', async () => {
    const file = JSON.parse(readFileSync(join(folder, '.nodara', 'tasks.json'), 'utf8'));
    const task = file.tasks.find((t) => t.id === 'task-deploy');
    const project = await run('dl.projects.get(arguments[0])', [projectId]);
    await run('rn.tasks.executeTask(arguments[0], arguments[1], arguments[2])', [
      project,
      task,
      { Env: 'prod' },
    ]);
    const tab = `task_${projectId}_task-deploy`;
    await waitForLine(tab, 'deploying to prod');
    let pwsh = true;
    try {
      execFileSync('sh', ['-c', 'command -v pwsh'], { stdio: 'ignore' });
    } catch {
      pwsh = false;
    }
    const last = seen().at(-1);
    if (pwsh) {
      assert.equal(last.script, 'deploy.ps1');
    } else {
      assert.deepEqual(last, {
        script: 'deploy.sh',
        args: ['-Env', 'prod'],
        env: 'prod',
        bare: 'prod',
      });
      assert.ok(
        (await tabLines(tab)).includes(
          '[nodara] pwsh is not installed: running ./.nodara/scripts/deploy.sh with bash.',
        ),
      );
    }
  });

  it('Stop ends a running task with everything it started', async () => {
    const file = JSON.parse(readFileSync(join(folder, '.nodara', 'tasks.json'), 'utf8'));
    const task = file.tasks.find((t) => t.id === 'task-linger');
    const project = await run('dl.projects.get(arguments[0])', [projectId]);
    const tab = `task_${projectId}_task-linger`;
    await run('void rn.tasks.executeTask(arguments[0], arguments[1], {})', [project, task]);
    await waitForLine(tab, 'lingering');
    const pids = JSON.parse(readFileSync(join(folder, 'lingering.json'), 'utf8'));
    assert.ok(alive(pids.shell) && alive(pids.helper));
    assert.equal(await run('rn.tasks.taskStatuses()[arguments[0]]', [tab]), 'running');
    await run('rn.tasks.stopTask(arguments[0])', [tab]);
    await until('the task tree gone', () => !alive(pids.shell) && !alive(pids.helper), 10_000);
    await waitForLine(tab, '[nodara] ⏹ Task interrompida pelo usuário.');
    assert.equal(await run('rn.tasks.taskStatuses()[arguments[0]]', [tab]), 'idle');
  });

  it("the sweeper's temporary-files step removes only this user's old regular files", async () => {
    const old = Date.now() / 1000 - 3 * 24 * 3600;
    const age = (p) => utimesSync(p, old, old);
    mkdirSync(join(tmp, 'cache', 'deep'), { recursive: true });
    writeFileSync(join(tmp, 'old.log'), 'old');
    writeFileSync(join(tmp, 'cache', 'deep', 'old.bin'), 'old');
    writeFileSync(join(tmp, 'fresh.tmp'), 'fresh');
    writeFileSync(join(folder, 'outside-target.txt'), 'keep');
    age(join(folder, 'outside-target.txt'));
    symlinkSync(join(folder, 'outside-target.txt'), join(tmp, 'old-link'));
    symlinkSync(folder, join(tmp, 'linked-folder'));
    const socket = createServer();
    await new Promise((r) => socket.listen(join(tmp, 'old.sock'), r));
    for (const p of ['old.log', 'cache/deep/old.bin', 'old.sock']) age(join(tmp, p));
    writeFileSync(join(tmp, 'theirs.log'), 'theirs');
    age(join(tmp, 'theirs.log'));
    let otherOwner = true;
    try {
      execFileSync('chown', ['65534:65534', join(tmp, 'theirs.log')]);
    } catch {
      otherOwner = false;
    }

    await openSidebarEntry(app, 'Settings');
    await app.waitFor(
      `(() => { const t = document.querySelector('[data-testid=settings-tab-sweeper]'); if (!t) return false; t.click(); return true; })()`,
      'the Smart Sweeper tab',
    );
    await app.waitFor(
      `!!document.querySelector('app-sweeper-panel li[data-target=temp] button:not([disabled])')`,
      'the temporary-files target',
    );
    const listed = await app.execute(
      `return [...document.querySelectorAll('app-sweeper-panel li')].map((li) => ({
         id: li.dataset.target, off: li.classList.contains('off'), text: li.textContent }))`,
    );
    assert.ok(
      listed.some((t) => t.id === 'npm' && !t.off),
      'npm is installed here',
    );
    const upgrade = listed.find((t) => t.id === 'packages');
    assert.ok(upgrade, 'the upgrade target is listed');
    if (upgrade.off) assert.match(upgrade.text, /PackageKit \(pkcon\)/);
    await app.execute(
      `document.querySelector('app-sweeper-panel li[data-target=temp] button').click();`,
    );
    await waitForLine('__global_clean__', '[sweeper] ✔ Temp Files completed.');
    const lines = await tabLines('__global_clean__');
    assert.ok(lines.includes('[sweeper] 🧹 Temp Files…'), lines.join('\n'));
    assert.ok(
      // Without root the "other user's" file is ours after all, and goes too.
      lines.some((l) =>
        l.startsWith(
          `[sweeper] Removed ${otherOwner ? '2 files (6 B)' : '3 files (12 B)'} from ${tmp}`,
        ),
      ),
      lines.join('\n'),
    );
    assert.equal(existsSync(join(tmp, 'old.log')), false);
    assert.equal(existsSync(join(tmp, 'cache', 'deep', 'old.bin')), false);
    assert.equal(readFileSync(join(tmp, 'fresh.tmp'), 'utf8'), 'fresh');
    assert.ok(lstatSync(join(tmp, 'old.sock')).isSocket());
    socket.close();
    assert.ok(lstatSync(join(tmp, 'old-link')).isSymbolicLink());
    assert.ok(lstatSync(join(tmp, 'linked-folder')).isSymbolicLink());
    assert.equal(readFileSync(join(folder, 'outside-target.txt'), 'utf8'), 'keep');
    assert.equal(readFileSync(join(folder, 'canary.txt'), 'utf8'), 'canary\n');
    if (otherOwner) assert.equal(existsSync(join(tmp, 'theirs.log')), true);
    assert.equal(
      await app.execute(
        `return document.querySelector('[data-testid=sweeper-last-result]')?.textContent.trim()`,
      ),
      'Temp Files completed.',
    );
  });
});
