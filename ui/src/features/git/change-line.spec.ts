import {
  changePaths,
  displayName,
  getFileName,
  getStagedStatus,
  getUnstagedStatus,
  isDirty,
  stagedLines,
  unstagedLines,
} from './change-line';

describe('change lines', () => {
  // Lines as git's porcelain status writes them (taken from a real repository).
  const cases: {
    line: string;
    file: string;
    shown: string;
    staged: string;
    unstaged: string;
    inStaged: boolean;
    inUnstaged: boolean;
  }[] = [
    {
      line: 'M  src/app.ts',
      file: 'src/app.ts',
      shown: 'src/app.ts',
      staged: 'M',
      unstaged: ' ',
      inStaged: true,
      inUnstaged: false,
    },
    {
      line: ' M README.md',
      file: 'README.md',
      shown: 'README.md',
      staged: ' ',
      unstaged: 'M',
      inStaged: false,
      inUnstaged: true,
    },
    {
      line: 'MM both.txt',
      file: 'both.txt',
      shown: 'both.txt',
      staged: 'M',
      unstaged: 'M',
      inStaged: true,
      inUnstaged: true,
    },
    {
      line: 'AD added-then-removed.txt',
      file: 'added-then-removed.txt',
      shown: 'added-then-removed.txt',
      staged: 'A',
      unstaged: 'D',
      inStaged: true,
      inUnstaged: true,
    },
    {
      line: '?? new/',
      file: 'new/',
      shown: 'new/',
      staged: '?',
      unstaged: '?',
      inStaged: false,
      inUnstaged: true,
    },
    {
      line: '?? "a b "',
      file: 'a b ',
      shown: 'a b ',
      staged: '?',
      unstaged: '?',
      inStaged: false,
      inUnstaged: true,
    },
    {
      line: '?? " lead"',
      file: ' lead',
      shown: ' lead',
      staged: '?',
      unstaged: '?',
      inStaged: false,
      inUnstaged: true,
    },
    {
      line: '?? "q\\"uote"',
      file: 'q"uote',
      shown: 'q"uote',
      staged: '?',
      unstaged: '?',
      inStaged: false,
      inUnstaged: true,
    },
    {
      line: '?? "\\303\\251 x"',
      file: 'é x',
      shown: 'é x',
      staged: '?',
      unstaged: '?',
      inStaged: false,
      inUnstaged: true,
    },
    {
      line: '?? "tab\\there\\\\"',
      file: 'tab\there\\',
      shown: 'tab\there\\',
      staged: '?',
      unstaged: '?',
      inStaged: false,
      inUnstaged: true,
    },
    {
      line: 'A  "\\346\\227\\245\\346\\234\\254.md"',
      file: '日本.md',
      shown: '日本.md',
      staged: 'A',
      unstaged: ' ',
      inStaged: true,
      inUnstaged: false,
    },
    {
      line: 'R  plain -> "ren \\303\\251"',
      file: 'ren é',
      shown: 'plain -> ren é',
      staged: 'R',
      unstaged: ' ',
      inStaged: true,
      inUnstaged: false,
    },
    {
      line: 'R  "old \\"x\\"" -> new.txt',
      file: 'new.txt',
      shown: 'old "x" -> new.txt',
      staged: 'R',
      unstaged: ' ',
      inStaged: true,
      inUnstaged: false,
    },
    {
      line: 'RM old.ts -> new.ts',
      file: 'new.ts',
      shown: 'old.ts -> new.ts',
      staged: 'R',
      unstaged: 'M',
      inStaged: true,
      inUnstaged: true,
    },
    {
      line: 'C  a.txt -> b.txt',
      file: 'b.txt',
      shown: 'a.txt -> b.txt',
      staged: 'C',
      unstaged: ' ',
      inStaged: true,
      inUnstaged: false,
    },
    // Not a rename: an arrow in an ordinary name is part of the name.
    {
      line: ' M odd -> name',
      file: 'odd -> name',
      shown: 'odd -> name',
      staged: ' ',
      unstaged: 'M',
      inStaged: false,
      inUnstaged: true,
    },
    // Broken quoting is taken as it stands rather than dropped.
    {
      line: '?? "unterminated',
      file: '"unterminated',
      shown: '"unterminated',
      staged: '?',
      unstaged: '?',
      inStaged: false,
      inUnstaged: true,
    },
  ];

  it.each(cases)('$line', (c) => {
    expect(getFileName(c.line)).toBe(c.file);
    expect(displayName(c.line)).toBe(c.shown);
    expect(getStagedStatus(c.line)).toBe(c.staged);
    expect(getUnstagedStatus(c.line)).toBe(c.unstaged);
    expect(stagedLines([c.line])).toEqual(c.inStaged ? [c.line] : []);
    expect(unstagedLines([c.line])).toEqual(c.inUnstaged ? [c.line] : []);
  });

  it('names both paths of a rename', () => {
    expect(changePaths('R  plain -> "ren \\303\\251"')).toEqual({ path: 'ren é', from: 'plain' });
    expect(changePaths(' M plain')).toEqual({ path: 'plain' });
  });

  it.each([
    [['?? new.txt', '!! build/'], 0, 0, false],
    [['?? new.txt'], 1, 0, true],
    [['?? new.txt'], 0, 2, true],
    [[' M a.txt', '?? new.txt'], 0, 0, true],
    [[], 0, 0, false],
  ] as [string[], number, number, boolean][])(
    'dirty test: %j ahead %i behind %i → %s',
    (lines, ahead, behind, dirty) => {
      expect(isDirty(lines, ahead, behind)).toBe(dirty);
    },
  );
});
