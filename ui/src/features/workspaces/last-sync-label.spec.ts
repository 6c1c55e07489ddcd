import { formatLastSync } from './last-sync-label';

describe('formatLastSync', () => {
  const now = Date.UTC(2026, 0, 1, 12, 0, 0);
  it.each([
    [null, 'Never'],
    [0, 'Just now'],
    [59_999, 'Just now'],
    [60_000, '1m ago'],
    [59 * 60_000 + 59_999, '59m ago'],
    [60 * 60_000, '1h ago'],
    [5 * 3_600_000 + 59 * 60_000, '5h ago'],
    [49 * 3_600_000, '49h ago'],
  ])('%s ms ago reads %s', (ago, label) => {
    expect(formatLastSync(ago === null ? null : now - ago, now)).toBe(label);
  });
});
