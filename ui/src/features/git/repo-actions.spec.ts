import { signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { DialogBridge } from '../../core/native/dialog-bridge';
import { AiService } from '../ai';
import { UserProfileStore, defaultAiSettings } from '../profile';
import { Project, ProjectStore } from '../projects';
import { ProjectRunnerService } from '../runner';
import { DEFAULT_ACTION_KEY, RUN_TESTS_KEY } from './git-settings';
import { GitService } from './git.service';
import { RepoActions } from './repo-actions';
import { RepoStatus } from './repo-status';

const PROJECT = {
  id: 'p1',
  name: 'app',
  path: '/code/app',
  isCloned: true,
  isDirty: true,
} as Project;

/** GitService with a scripted working tree: every call is recorded, `fail` names calls that throw. */
class ScriptedGit {
  calls: string[] = [];
  lines: string[] = [];
  fail = new Map<string, string>();
  stagedDiff = '';
  wholeDiff = '';
  readonly selectedDiffFile = signal<string | null>(null);
  readonly currentDiffContent = signal('');

  private async call<T>(name: string, answer: T): Promise<T> {
    this.calls.push(name);
    const error = this.fail.get(name);
    if (error) throw error;
    return answer;
  }
  getChanges = () => this.call('status', [...this.lines]);
  getCurrentBranch = () => this.call('branch', 'main');
  getSyncStatus = () => this.call('sync-status', [0, 0] as [number, number]);
  getStagedDiff = () => this.call('staged-diff', this.stagedDiff);
  getDiff = (_: string, file: string) => this.call(`diff ${file}`, this.wholeDiff);
  stageFile = (_: string, file: string) => {
    // Staging moves the working-tree column into the index column.
    this.lines = this.lines.map((l) =>
      l.slice(3) === file ? `${l[1] === '?' ? 'A' : l[1]}  ${file}` : l,
    );
    return this.call(`add ${file}`, `Staged ${file}`);
  };
  unstageFile = (_: string, file: string) => this.call(`restore ${file}`, `Unstaged ${file}`);
  discardFile = (_: string, file: string) => this.call(`discard ${file}`, `Discarded ${file}`);
  commit = (_: string, message: string) => this.call(`commit ${message}`, 'Commit successful');
  fetch = () => this.call('fetch', 'Fetched successfully');
  pull = () => this.call('pull', 'Pull successful');
  push = () => this.call('push', 'Push successful');
}

function setup(opts: { tests?: 'pass' | 'fail' | 'none'; aiKeys?: boolean } = {}) {
  localStorage.clear();
  if (opts.tests) localStorage.setItem(RUN_TESTS_KEY, 'true');
  const git = new ScriptedGit();
  const reported: string[] = [];
  const confirmations: string[] = [];
  const runner = {
    resolveTestCommand: vi.fn(async () => (opts.tests === 'none' ? null : 'npm test')),
    runTests: vi.fn(async () => opts.tests === 'pass'),
  };
  const store = {
    projects: signal([PROJECT]),
    get: () => PROJECT,
    updateProject: vi.fn(),
    trackProjectAccess: vi.fn(),
    openTerminalTab: vi.fn(),
    terminalPanelState: signal('minimized'),
  };
  const aiSettings = {
    ...defaultAiSettings(),
    provider: 'openai',
    apiKeys: opts.aiKeys === false ? [] : [{ id: 'k', name: 'k', provider: 'openai' }],
  };
  const ai = { generateCommitMessage: vi.fn(async () => 'feat: add things') };
  TestBed.configureTestingModule({
    providers: [
      RepoStatus,
      RepoActions,
      { provide: GitService, useValue: git },
      { provide: ProjectStore, useValue: store },
      { provide: ProjectRunnerService, useValue: runner },
      { provide: AiService, useValue: ai },
      {
        provide: UserProfileStore,
        useValue: { awaitHydration: async () => undefined, profile: () => ({ aiSettings }) },
      },
      {
        provide: DialogBridge,
        useValue: { message: async (text: string) => void reported.push(text) },
      },
    ],
  });
  const actions = TestBed.inject(RepoActions);
  const status = TestBed.inject(RepoStatus);
  // Answers every confirmation with `answer`, noting its question.
  const answerConfirmations = (answer: boolean) => {
    const original = actions.customConfirm.bind(actions);
    actions.customConfirm = (message, o) => {
      confirmations.push(`${o.title}: ${message}`);
      const pending = original(message, o);
      actions.settleConfirm(answer);
      return pending;
    };
  };
  return { git, actions, status, runner, store, ai, reported, confirmations, answerConfirmations };
}

describe('git panel actions', () => {
  afterEach(() => localStorage.clear());

  it('a commit with an empty message does nothing', async () => {
    const t = setup();
    t.git.lines = [' M a.txt'];
    await t.status.refresh(PROJECT);
    t.git.calls = [];
    t.actions.setMessage('p1', '   ');
    await t.actions.commit(PROJECT);
    expect(t.git.calls).toEqual([]);
  });

  it('with nothing staged, a commit stages every change (untracked too) first', async () => {
    const t = setup();
    t.git.lines = [' M a.txt', '?? new.txt'];
    await t.status.refresh(PROJECT);
    t.git.calls = [];
    t.actions.setMessage('p1', 'feat: one\n\nwith a body');
    await t.actions.commit(PROJECT);
    expect(t.git.calls).toEqual([
      'add a.txt',
      'add new.txt',
      'status',
      'branch',
      'sync-status',
      'commit feat: one\n\nwith a body',
      'status',
      'branch',
      'sync-status',
    ]);
    expect(t.actions.messageOf('p1')).toBe('');
    expect(t.actions.isSyncing('p1')).toBe(false);
  });

  it('"Commit & Sync" whose pull fails keeps the commit, reports the error and never pushes', async () => {
    const t = setup();
    t.git.lines = ['M  a.txt'];
    await t.status.refresh(PROJECT);
    t.git.calls = [];
    t.git.fail.set('pull', 'fatal: could not read from remote repository');
    t.actions.setMessage('p1', 'fix: thing');
    await t.actions.commitAndSync(PROJECT);
    expect(t.git.calls).toEqual(['commit fix: thing', 'fetch', 'pull']);
    expect(t.reported).toEqual(['fatal: could not read from remote repository']);
    expect(t.actions.messageOf('p1')).toBe('');
    expect(t.actions.isSyncing('p1')).toBe(false);
  });

  it.each([
    ['push', (a: RepoActions) => a.push(PROJECT)],
    ['sync', (a: RepoActions) => a.sync(PROJECT)],
    ['commit & push', (a: RepoActions) => a.commitAndPush(PROJECT)],
    ['commit & sync', (a: RepoActions) => a.commitAndSync(PROJECT)],
  ])('failing tests declined stop %s before any git command', async (_, act) => {
    const t = setup({ tests: 'fail' });
    t.answerConfirmations(false);
    t.actions.setMessage('p1', 'feat: x');
    await act(t.actions);
    expect(t.git.calls).toEqual([]);
    expect(t.confirmations).toEqual(['Tests Failed: Tests failed. Do you want to continue?']);
    expect(t.store.openTerminalTab).toHaveBeenCalledWith('p1');
    expect(t.store.terminalPanelState()).toBe('normal');
  });

  it('failing tests accepted, passing tests or no tests found let the push go', async () => {
    for (const tests of ['fail', 'pass', 'none'] as const) {
      TestBed.resetTestingModule();
      const t = setup({ tests });
      t.answerConfirmations(true);
      await t.actions.push(PROJECT);
      expect(t.git.calls.slice(0, 1)).toEqual(['push']);
      expect(t.runner.runTests).toHaveBeenCalledTimes(tests === 'none' ? 0 : 1);
    }
  });

  it('a bulk action reports its first failure and leaves the card as it is', async () => {
    const t = setup();
    t.git.lines = [' M a.txt', ' M b.txt', ' M c.txt'];
    await t.status.refresh(PROJECT);
    t.git.calls = [];
    t.git.fail.set('add b.txt', 'error: b is locked');
    t.git.fail.set('add c.txt', 'error: c is locked');
    expect(await t.actions.stageSelectedOrAll(PROJECT)).toBe(false);
    expect(t.git.calls).toEqual(['add a.txt', 'add b.txt', 'add c.txt']);
    expect(t.reported).toEqual(['error: b is locked']);
  });

  it('a selection narrows stage and discard; discarding asks first with the count', async () => {
    const t = setup();
    t.git.lines = [' M a.txt', ' M b.txt', ' M c.txt'];
    await t.status.refresh(PROJECT);
    t.status.onFileClick(
      { ctrlKey: false, metaKey: false, shiftKey: false },
      'p1',
      ' M a.txt',
      false,
    );
    t.status.onFileClick(
      { ctrlKey: true, metaKey: false, shiftKey: false },
      'p1',
      ' M c.txt',
      false,
    );
    t.answerConfirmations(true);
    t.git.calls = [];
    await t.actions.discardSelectedOrAll(PROJECT);
    expect(t.confirmations).toEqual([
      'Confirm Discard: Are you sure you want to discard changes in 2 selected file(s)?\nThis action cannot be undone.',
    ]);
    expect(t.git.calls.slice(0, 2)).toEqual(['discard a.txt', 'discard c.txt']);
    expect(t.status.selection().keys.size).toBe(0);
  });

  it('declining a discard runs nothing', async () => {
    const t = setup();
    t.answerConfirmations(false);
    await t.actions.discard(PROJECT, ' M "a b.txt"');
    expect(t.confirmations).toEqual([
      'Confirm Discard: Are you sure you want to discard changes in a b.txt?\nThis action cannot be undone.',
    ]);
    expect(t.git.calls).toEqual([]);
  });

  describe('AI commit message', () => {
    it('without a key for the provider opens the AI settings and asks nobody', async () => {
      const t = setup({ aiKeys: false });
      expect(await t.actions.aiCommit(PROJECT)).toBe(false);
      expect(t.actions.showAiSettings()).toBe(true);
      expect(t.git.calls).toEqual([]);
    });

    it('uses the staged diff, else the whole tree against the last commit', async () => {
      const t = setup();
      t.git.stagedDiff = 'diff --git a/x b/x\n+staged';
      expect(await t.actions.aiCommit(PROJECT)).toBe(true);
      expect(t.ai.generateCommitMessage).toHaveBeenLastCalledWith('diff --git a/x b/x\n+staged');
      expect(t.actions.messageOf('p1')).toBe('feat: add things');
      t.git.stagedDiff = '  \n';
      t.git.wholeDiff = 'diff --git a/y b/y\n+unstaged';
      t.git.calls = [];
      expect(await t.actions.aiCommit(PROJECT)).toBe(true);
      expect(t.git.calls).toEqual(['staged-diff', 'diff .']);
      expect(t.ai.generateCommitMessage).toHaveBeenLastCalledWith('diff --git a/y b/y\n+unstaged');
    });

    it('with nothing to describe says so in the card, and AI Auto-Sync stops there', async () => {
      const t = setup();
      t.actions.setMessage('p1', '');
      await t.actions.aiCommitAndSync(PROJECT);
      expect(t.status.errorOf('p1')).toBe('No changes found to generate a commit message.');
      expect(t.git.calls).toEqual(['staged-diff', 'diff .']);
      expect(t.ai.generateCommitMessage).not.toHaveBeenCalled();
    });

    it.each([
      [
        'Error: You exceeded your quota',
        'API quota exceeded or rate limit reached. Please check your AI provider limits.',
        false,
      ],
      [
        'Error: 503 Service Unavailable',
        'Model is experiencing high demand. Please try again.',
        false,
      ],
      ['Error: the model refused', 'the model refused', false],
      [
        'All active AI providers failed:\nk (openai): OpenAI API Key is missing. Please configure it in AI Settings.',
        '',
        true,
      ],
    ])('a failure %j shows %j', async (error, shown, opensSettings) => {
      const t = setup();
      t.git.stagedDiff = '+x';
      t.ai.generateCommitMessage.mockRejectedValueOnce(new Error(error));
      expect(await t.actions.aiCommit(PROJECT)).toBe(false);
      expect(t.status.errorOf('p1')).toBe(shown);
      expect(t.actions.showAiSettings()).toBe(opensSettings);
      expect(t.actions.isGenerating('p1')).toBe(false);
    });
  });

  it('the primary button runs the stored default; an unknown one commits', async () => {
    const t = setup();
    t.actions.defaultAction.set('something-else');
    t.git.lines = ['M  a.txt'];
    await t.status.refresh(PROJECT);
    t.git.calls = [];
    t.actions.setMessage('p1', 'chore: x');
    await t.actions.executeDefaultAction(PROJECT);
    expect(t.git.calls[0]).toBe('commit chore: x');
    expect(t.git.calls).not.toContain('push');
    t.git.lines = ['M  a.txt'];
    await t.status.refresh(PROJECT);
    t.git.calls = [];
    t.actions.setMessage('p1', 'chore: y');
    await t.actions.chooseDefaultAction(PROJECT, 'commit_and_push');
    expect(localStorage.getItem(DEFAULT_ACTION_KEY)).toBe('commit_and_push');
    expect(t.git.calls.slice(0, 2)).toEqual(['commit chore: y', 'push']);
  });
});
