import { type RowWindow, rowWindow } from './row-window';

// 100 rows of 20 px in a 200 px box (10 rows in sight); at least 3 rows kept beyond each edge,
// 5 drawn when the window moves.
const at = (current: RowWindow, scrollTop: number) =>
  rowWindow(current, {
    scrollTop,
    viewportPx: 200,
    rowPx: 20,
    total: 100,
    minMargin: 3,
    maxMargin: 5,
  });

describe('row window', () => {
  it.each([
    ['the top', { start: 0, end: 0 }, 0, { start: 0, end: 15 }],
    [
      'a step that keeps the small margin keeps it',
      { start: 0, end: 15 },
      40,
      { start: 0, end: 15 },
    ],
    ['a step into the small margin moves it', { start: 0, end: 15 }, 60, { start: 0, end: 18 }],
    ['a jump centres it on the rows in sight', { start: 0, end: 15 }, 1000, { start: 45, end: 65 }],
    [
      'a step up into the small margin moves it',
      { start: 45, end: 65 },
      940,
      { start: 42, end: 62 },
    ],
    ['the end stops at the last row', { start: 45, end: 65 }, 1800, { start: 85, end: 100 }],
    ['the last rows need no margin below', { start: 85, end: 100 }, 1780, { start: 85, end: 100 }],
    ['a row partly in sight counts', { start: 0, end: 15 }, 1010, { start: 45, end: 66 }],
    ['back to the top', { start: 85, end: 100 }, 0, { start: 0, end: 15 }],
  ])('%s', (_, current, scrollTop, expected) => {
    expect(at(current, scrollTop)).toEqual(expected);
  });

  it('returns the same window when it still holds the rows in sight and the margins', () => {
    const current = { start: 10, end: 40 };
    expect(at(current, 300)).toBe(current);
  });
});
