import { MAX_DIFF_BYTES, diffView, rowKind } from './diff-rows';

// As `git diff HEAD -- file` prints it (taken from a real repository).
const DIFF = [
  'diff --git a/src/app.ts b/src/app.ts',
  'index 3b18e51..a8c4f2d 100644',
  '--- a/src/app.ts',
  '+++ b/src/app.ts',
  '@@ -3,4 +3,5 @@ export function main() {',
  '   const a = 1;',
  '-  const b = 2;',
  '+  const b = 3;',
  '+  const c = "<b>&amp;</b>";',
  '   return a + b;',
  '\\ No newline at end of file',
  'diff --git a/b.txt b/b.txt',
  'index 1..2 100644',
  '--- a/b.txt',
  '+++ b/b.txt',
  '@@ -10 +10 @@',
  '-old',
  '+new',
  '',
].join('\n');

describe('diff rows', () => {
  it.each([
    ['+added', 'add'],
    ['+++ b/file', 'add'],
    ['-removed', 'del'],
    ['@@ -1 +1 @@', 'hunk'],
    ['diff --git a/x b/x', 'file'],
    [' context', 'plain'],
    ['index 1..2', 'plain'],
    ['', 'plain'],
  ])('%j is coloured %s', (line, kind) => {
    expect(rowKind(line)).toBe(kind);
  });

  it('numbers old and new lines from the hunk headers, file by file', () => {
    const view = diffView(DIFF);
    if (view.state !== 'rows') throw new Error(view.state);
    expect(view.rows.map((r) => [r.kind, r.old ?? null, r.new ?? null, r.text])).toEqual([
      ['file', null, null, 'diff --git a/src/app.ts b/src/app.ts'],
      ['plain', null, null, 'index 3b18e51..a8c4f2d 100644'],
      ['del', null, null, '--- a/src/app.ts'],
      ['add', null, null, '+++ b/src/app.ts'],
      ['hunk', null, null, '@@ -3,4 +3,5 @@ export function main() {'],
      ['plain', 3, 3, '   const a = 1;'],
      ['del', 4, null, '-  const b = 2;'],
      ['add', null, 4, '+  const b = 3;'],
      // Markup stays the text it is.
      ['add', null, 5, '+  const c = "<b>&amp;</b>";'],
      ['plain', 5, 6, '   return a + b;'],
      ['plain', null, null, '\\ No newline at end of file'],
      ['file', null, null, 'diff --git a/b.txt b/b.txt'],
      ['plain', null, null, 'index 1..2 100644'],
      ['del', null, null, '--- a/b.txt'],
      ['add', null, null, '+++ b/b.txt'],
      ['hunk', null, null, '@@ -10 +10 @@'],
      ['del', 10, null, '-old'],
      ['add', null, 10, '+new'],
    ]);
  });

  it('an empty diff is empty', () => {
    expect(diffView('')).toEqual({ state: 'empty' });
  });

  it.each([
    [
      'diff --git a/logo.png b/logo.png\nindex 1..2 100644\nBinary files a/logo.png and b/logo.png differ\n',
    ],
    [
      'diff --git a/x.bin b/x.bin\nnew file mode 100644\nindex 0..1\nGIT binary patch\nliteral 3\nKcmZ>\n',
    ],
  ])('a binary file gets a notice instead of rows', (diff) => {
    expect(diffView(diff)).toEqual({
      state: 'notice',
      notice: { reason: 'binary', text: 'Binary file: there are no text changes to show.' },
    });
  });

  it('a binary file beside a text file still shows the text', () => {
    const both = `${DIFF}diff --git a/logo.png b/logo.png\nBinary files a/logo.png and b/logo.png differ\n`;
    expect(diffView(both).state).toBe('rows');
  });

  it('a diff too large to draw gets a notice with its size', () => {
    const line = `+${'x'.repeat(99)}\n`;
    const big = line.repeat(Math.ceil(MAX_DIFF_BYTES / line.length) + 1);
    const view = diffView(big);
    expect(view.state).toBe('notice');
    if (view.state === 'notice') {
      expect(view.notice.reason).toBe('large');
      expect(view.notice.text).toMatch(
        /^This diff is too large to show here \(8\.0 MB, [\d,]+ lines\)\./,
      );
    }
  });
});
