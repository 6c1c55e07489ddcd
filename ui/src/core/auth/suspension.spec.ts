import { SuspensionStatus, isSuspendedAt } from './suspension';

describe('isSuspendedAt', () => {
  const now = Date.parse('2026-06-01T12:00:00Z');
  it.each<[string, SuspensionStatus | null, boolean]>([
    ['no status', null, false],
    ['not suspended', { isSuspended: false, reason: '' }, false],
    ['suspended without an end', { isSuspended: true, reason: 'spam' }, true],
    ['suspended with an empty end', { isSuspended: true, reason: '', expiresAt: '' }, true],
    [
      'suspended until later',
      { isSuspended: true, reason: '', expiresAt: '2026-06-02T00:00:00Z' },
      true,
    ],
    [
      'a suspension that ended',
      { isSuspended: true, reason: '', expiresAt: '2026-05-01T00:00:00Z' },
      false,
    ],
    ['an end that cannot be read', { isSuspended: true, reason: '', expiresAt: 'soon' }, true],
    [
      'not suspended but with an end',
      { isSuspended: false, reason: '', expiresAt: '2027-01-01T00:00:00Z' },
      false,
    ],
  ])('%s → %s', (_, status, expected) => {
    expect(isSuspendedAt(status, now)).toBe(expected);
  });
});
