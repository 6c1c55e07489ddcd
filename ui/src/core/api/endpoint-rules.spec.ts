import { environment as testSettings } from '../../environments/environment.testing';
import {
  endpointsFromDiscovery,
  isAcceptableEndpoint,
  loopbackDiscoveryUrl,
  loopbackRule,
  parseDiscovery,
  productRule,
} from './endpoint-rules';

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
    expect(parseDiscovery(raw, productRule(testSettings))).toBeNull();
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
      productRule(testSettings),
    )!;
    expect(
      endpointsFromDiscovery(doc, productRule(testSettings), testSettings.apiFallbacks),
    ).toEqual(['https://new.nodara.test', 'https://api-eu.nodara.test', 'https://b.nodara.test']);
  });

  it('from a local document keeps only endpoints on this machine', () => {
    expect(
      parseDiscovery({ version: 1, primary: 'https://api.nodara.test' }, loopbackRule),
    ).toBeNull();
    const doc = parseDiscovery(
      {
        version: 1,
        primary: 'http://127.0.0.1:9000/',
        fallbacks: [
          'https://api.nodara.test',
          'http://[::1]:9001',
          'http://127.0.0.1.evil.example',
        ],
      },
      loopbackRule,
    )!;
    expect(endpointsFromDiscovery(doc, loopbackRule)).toEqual([
      'http://127.0.0.1:9000',
      'http://[::1]:9001',
    ]);
  });

  it.each([
    ['http://127.0.0.1:9000/.well-known/api-config.json', true],
    ['HTTP://LOCALHOST/doc.json', true],
    ['https://nodara.test/.well-known/api-config.json', false],
    ['http://127.0.0.1:9000/doc.json?x=1', false],
    ['http://user@127.0.0.1/doc.json', false],
    ['http://127.0.0.1:9000\\@evil.example/', false],
    [42, false],
  ])('local discovery address %s accepted: %s', (url, ok) => {
    expect(loopbackDiscoveryUrl(url)).toBe(ok ? url : null);
  });
});
