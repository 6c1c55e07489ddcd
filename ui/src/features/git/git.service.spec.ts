import { TestBed } from '@angular/core/testing';
import { setupDataLayer } from '../../testing/data-layer';
import { removeFakeShell } from '../../testing/fake-shell';
import { GitService } from './git.service';

describe('GitService', () => {
  function setup(answer: (command: string) => unknown) {
    const layer = setupDataLayer();
    layer.native.handler = (command) => answer(command);
    return { ...layer, git: TestBed.inject(GitService) };
  }

  afterEach(() => {
    vi.restoreAllMocks();
    removeFakeShell();
  });

  const P = '/home/u/code/app';
  const forwarded: [string, (g: GitService) => Promise<unknown>, string, Record<string, string>][] =
    [
      ['get diff', (g) => g.getDiff(P, 'a b.txt'), 'git_get_diff', { path: P, file: 'a b.txt' }],
      ['get staged diff', (g) => g.getStagedDiff(P), 'git_get_staged_diff', { path: P }],
      ['stage file', (g) => g.stageFile(P, 'é.txt'), 'git_stage_file', { path: P, file: 'é.txt' }],
      ['unstage file', (g) => g.unstageFile(P, 'x'), 'git_unstage_file', { path: P, file: 'x' }],
      ['discard file', (g) => g.discardFile(P, 'x'), 'git_discard_file', { path: P, file: 'x' }],
      [
        'commit',
        (g) => g.commit(P, 'feat: a\n\nbody'),
        'git_commit',
        { path: P, message: 'feat: a\n\nbody' },
      ],
      ['push', (g) => g.push(P), 'git_push', { path: P }],
      ['pull', (g) => g.pull(P), 'git_pull', { path: P }],
      ['fetch', (g) => g.fetch(P), 'git_fetch', { path: P }],
      ['get current branch', (g) => g.getCurrentBranch(P), 'git_get_current_branch', { path: P }],
    ];

  it.each(forwarded)(
    '%s: forwards to its command and rethrows its failure',
    async (what, call, command, args) => {
      const ok = setup(() => 'answer');
      expect(await call(ok.git)).toBe('answer');
      expect(ok.nativeCalls(command)).toEqual([args]);
      removeFakeShell();
      TestBed.resetTestingModule();
      const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
      const failing = setup(() => {
        throw 'fatal: not a git repository';
      });
      await expect(call(failing.git)).rejects.toBe('fatal: not a git repository');
      expect(error).toHaveBeenCalledWith(
        `GitService: Failed to ${what}`,
        'fatal: not a git repository',
      );
    },
  );

  it('shows an unreadable repository as no changes and nothing to sync', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const ok = setup((command) => (command === 'git_get_changes' ? [' M a', '?? b'] : [2, 1]));
    expect(await ok.git.getChanges(P)).toEqual([' M a', '?? b']);
    expect(await ok.git.getSyncStatus(P)).toEqual([2, 1]);
    removeFakeShell();
    TestBed.resetTestingModule();
    const failing = setup(() => {
      throw 'Path does not exist';
    });
    expect(await failing.git.getChanges(P)).toEqual([]);
    expect(await failing.git.getSyncStatus(P)).toEqual([0, 0]);
  });
});
