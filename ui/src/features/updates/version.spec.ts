import {
  UNKNOWN_VERSION,
  channelOf,
  displayVersion,
  isUpgrade,
  parseVersionFile,
  seenForm,
  semverIsNewer,
} from './version';

describe('version rules', () => {
  it.each([
    // [a, b, a is newer than b]
    ['1.0.4', '1.0.3', true],
    ['1.0.3', '1.0.3', false],
    ['1.0.3', '1.0.4', false],
    ['1.0.10', '1.0.9', true],
    ['2.0.0', '1.99.99', true],
    ['1.1', '1.0.9', true],
    ['v1.0.4', '1.0.3', true],
    ['V1.0.4', 'v1.0.4', false],
    ['1.0.4-beta', '1.0.3', true],
    ['1.0.4-beta', '1.0.4', false],
    ['1.0.4', '1.0.4-beta', false],
    ['1.0.4-beta.2', '1.0.4-beta.1', false],
    ['1.0.x', '1.0.0', false],
    ['1.2.3rc1', '1.2.2', true],
    ['garbage', '0.0.1', false],
  ])('%s newer than %s: %s', (a, b, expected) => {
    expect(semverIsNewer(a, b)).toBe(expected);
  });

  it.each([
    // [offered, running, offered as an update]
    ['1.0.4', '1.0.3', true],
    ['1.0.3', '1.0.3', false],
    ['1.0.2', '1.0.3', false],
    ['1.0.4-beta', '1.0.3', true],
    ['1.0.4-beta', '1.0.4', false],
    ['1.0.3', '1.0.4-beta', false],
    // An unknown running version reads as 0.0.0 and would make anything look newer.
    ['1.0.4', UNKNOWN_VERSION, false],
    ['1.0.4', 'dev', false],
    ['', '1.0.3', false],
    ['latest', '1.0.3', false],
  ])('offering %s to %s is an upgrade: %s', (offered, running, expected) => {
    expect(isUpgrade(offered, running)).toBe(expected);
  });

  it.each([
    ['{"app":"1.0.3"}', { app: '1.0.3', beta: null }],
    ['{"app":"1.0.3","beta":"1.0.4-beta"}', { app: '1.0.3', beta: '1.0.4-beta' }],
    ['{"app":" 1.0.3 ","beta":""}', { app: '1.0.3', beta: null }],
    ['{"app":"1.0.3","beta":7}', { app: '1.0.3', beta: null }],
  ])('reads the version file %s', (text, expected) => {
    expect(parseVersionFile(text)).toEqual(expected);
  });

  it.each([
    '',
    'not json',
    'null',
    '[]',
    '"1.0.3"',
    '{}',
    '{"beta":"1.0.4-beta"}',
    '{"app":1.3}',
    '{"app":"  "}',
  ])('calls %j malformed', (text) => {
    expect(() => parseVersionFile(text)).toThrow('Malformed version.json');
  });

  it.each([
    // [current, latest stable, latest beta, channel]
    ['1.0.4-Beta', '1.0.3', null, 'beta'],
    ['1.0.3', '1.0.3', '1.0.3', 'stable'],
    ['1.0.4', '1.0.3', '1.0.4', 'beta'],
    ['1.0.5', '1.0.3', null, 'beta'],
    ['1.0.2', '1.0.3', '1.0.4-beta', 'stable'],
    ['1.0.3', null, null, 'stable'],
  ] as const)(
    '%s with stable %s and beta %s is on the %s channel',
    (current, stable, beta, channel) => {
      expect(channelOf(current, stable, beta)).toBe(channel);
    },
  );

  it('shows a beta suffix as " Beta" and keeps the seen form without "v" or suffix', () => {
    expect(displayVersion('1.0.4-BETA')).toBe('1.0.4 Beta');
    expect(displayVersion('1.0.3')).toBe('1.0.3');
    expect(seenForm('v1.0.3-beta.2')).toBe('1.0.3');
  });
});
