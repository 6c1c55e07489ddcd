import { environment as testSettings } from '../../environments/environment.testing';
import { endpointsFromDiscovery, isAcceptableEndpoint, parseDiscovery } from './endpoint-rules';

describe('endpoint rule (production)', () => {
  it.each([
    ['https://nodara.test', true],
    ['https://api.nodara.test', true],
    ['https://eu.api.nodara.test/base', true],
    ['http://api.nodara.test', false],
    ['https://nodara.test.evil.example', false],
    ['https://evilnodara.test', false],
    ['https://api.other.example', false],
    ['not a url', false],
  ])('%s → %s', (url, ok) => {
    expect(isAcceptableEndpoint(url, testSettings)).toBe(ok);
  });

  it('accepts plain http outside production', () => {
    expect(
      isAcceptableEndpoint('http://127.0.0.1:8080', { ...testSettings, production: false }),
    ).toBe(true);
  });
});

describe('discovery document', () => {
  it.each([
    ['no primary', { version: '1' }],
    ['no version', { primary: 'https://api.nodara.test' }],
    ['empty version', { version: '', primary: 'https://api.nodara.test' }],
    ['primary outside the domain', { version: '1', primary: 'https://api.evil.example' }],
    ['primary over http', { version: '1', primary: 'http://api.nodara.test' }],
    ['not an object', 'nope'],
  ])('is ignored when malformed: %s', (_, raw) => {
    expect(parseDiscovery(raw, testSettings)).toBeNull();
  });

  it('merges primary, its fallbacks and build fallbacks once each, dropping bad endpoints', () => {
    const doc = parseDiscovery(
      {
        version: 3,
        primary: 'https://new.nodara.test//',
        fallbacks: [
          'https://api-eu.nodara.test/',
          'http://plain.nodara.test',
          'https://mirror.evil.example',
          'https://b.nodara.test',
        ],
      },
      testSettings,
    )!;
    expect(endpointsFromDiscovery(doc, testSettings)).toEqual([
      'https://new.nodara.test',
      'https://api-eu.nodara.test',
      'https://b.nodara.test',
    ]);
  });
});
