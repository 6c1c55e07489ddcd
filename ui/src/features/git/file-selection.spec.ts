import { FileSelection, NO_SELECTION, clickFile, fileKey } from './file-selection';

describe('git panel row selection', () => {
  const changes = [' M a.txt', ' M b.txt', ' M c.txt', ' M d.txt'];
  const staged = ['M  s1.txt', 'M  s2.txt'];
  const keys = (s: FileSelection) => [...s.keys];
  const k = (line: string, project = 'p1') => fileKey(project, line);
  const click = (
    from: FileSelection,
    line: string,
    opts: { toggle?: boolean; range?: boolean; list?: string[]; projectId?: string } = {},
  ) =>
    clickFile(from, {
      projectId: opts.projectId ?? 'p1',
      line,
      list: opts.list ?? changes,
      toggle: opts.toggle ?? false,
      range: opts.range ?? false,
    });

  it('a plain click selects that row alone and anchors there', () => {
    const s = click(click(NO_SELECTION, changes[0]), changes[2]);
    expect(keys(s)).toEqual([k(changes[2])]);
    expect(s.anchor).toBe(k(changes[2]));
  });

  it('Ctrl toggles a row and moves the anchor', () => {
    let s = click(NO_SELECTION, changes[0]);
    s = click(s, changes[2], { toggle: true });
    expect(keys(s)).toEqual([k(changes[0]), k(changes[2])]);
    expect(s.anchor).toBe(k(changes[2]));
    s = click(s, changes[0], { toggle: true });
    expect(keys(s)).toEqual([k(changes[2])]);
    expect(s.anchor).toBe(k(changes[0]));
  });

  it.each([
    ['downwards', 1, 3, [1, 2, 3]],
    ['upwards', 3, 0, [3, 0, 1, 2]],
    ['onto the anchor', 2, 2, [2]],
  ] as [string, number, number, number[]][])(
    'Shift adds the rows between anchor and click, %s',
    (_, anchor, clicked, expected) => {
      const s = click(click(NO_SELECTION, changes[anchor]), changes[clicked], { range: true });
      expect(keys(s)).toEqual(expected.map((i) => k(changes[i])));
      expect(s.anchor).toBe(k(changes[anchor]));
    },
  );

  it('Shift in one list with the anchor only in the other adds just the clicked row', () => {
    let s = click(NO_SELECTION, staged[0], { list: staged });
    s = click(s, changes[2], { range: true });
    expect(keys(s)).toEqual([k(staged[0]), k(changes[2])]);
  });

  it('Shift without an anchor is a plain click', () => {
    const s = click(NO_SELECTION, changes[1], { range: true });
    expect(keys(s)).toEqual([k(changes[1])]);
  });

  it('a click in another project starts a new selection, also with Ctrl or Shift', () => {
    const inP1 = click(click(NO_SELECTION, changes[0]), changes[1], { toggle: true });
    for (const opts of [{}, { toggle: true }, { range: true }]) {
      const s = click(inP1, changes[3], { ...opts, projectId: 'p2' });
      expect(keys(s)).toEqual([k(changes[3], 'p2')]);
      expect(s.anchor).toBe(k(changes[3], 'p2'));
    }
  });
});
