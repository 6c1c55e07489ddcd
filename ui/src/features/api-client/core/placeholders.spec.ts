import { EnvironmentVariable } from './api-request.model';
import { highlightPlaceholders, resolvePlaceholders } from './placeholders';

const v = (key: string, value: string, enabled = true): EnvironmentVariable => ({
  key,
  value,
  enabled,
  isSecret: false,
});

const vault = (name: string) =>
  ({ service_url: 'https://svc.example', token: 's3cr3t' })[name.toLowerCase()];

describe('resolvePlaceholders', () => {
  it.each([
    ['environment variable', '{{baseUrl}}/x', [v('baseUrl', 'api.local')], 'api.local/x'],
    [
      'disabled variable stays',
      '{{baseUrl}}/x',
      [v('baseUrl', 'api.local', false)],
      '{{baseUrl}}/x',
    ],
    ['blanks inside braces never match', '{{ baseUrl }}/x', [v('baseUrl', 'h')], '{{ baseUrl }}/x'],
    ['keys match case-sensitively', '{{BASEURL}}', [v('baseUrl', 'h')], '{{BASEURL}}'],
    ['value inserted literally ($&)', 'a={{p}}', [v('p', 'x$&y$1')], 'a=x$&y$1'],
    ['every occurrence', '{{a}}-{{a}}', [v('a', '1')], '1-1'],
    [
      'earlier value filled by later variable',
      '{{outer}}',
      [v('outer', '{{inner}}!'), v('inner', 'in')],
      'in!',
    ],
    [
      'later value not filled by earlier variable',
      '{{b}}',
      [v('a', 'A'), v('b', '{{a}}')],
      '{{a}}',
    ],
    [
      'nested braces: inner name, then the outer one',
      '{{{{n}}}}',
      [v('n', 'x'), v('x', 'deep')],
      'deep',
    ],
    [
      'nested braces: outer not filled by an earlier variable',
      '{{{{n}}}}',
      [v('x', 'deep'), v('n', 'x')],
      '{{x}}',
    ],
    ['vault name in any case', '{{vault.SERVICE_URL}}/v1', [], 'https://svc.example/v1'],
    ['vault name trimmed', '{{vault. token }}', [], 's3cr3t'],
    ['unknown vault name stays', 'Bearer {{vault.nope}}', [], 'Bearer {{vault.nope}}'],
    ['vault name built from a variable', '{{vault.{{which}}}}', [v('which', 'TOKEN')], 's3cr3t'],
    ['unknown placeholder stays', '{{missing}}', [v('a', '1')], '{{missing}}'],
    ['empty text unchanged', '', [v('a', '1')], ''],
  ])('%s', (_name, text, vars, expected) => {
    expect(resolvePlaceholders(text, vars, vault)).toBe(expected);
  });

  it('leaves vault placeholders when no vault is available', () => {
    expect(resolvePlaceholders('{{vault.token}}', null, null)).toBe('{{vault.token}}');
  });
});

describe('highlightPlaceholders', () => {
  it('marks defined (enabled, trimmed name, built-in) and undefined placeholders', () => {
    const segments = highlightPlaceholders('{{ base }}/{{off}}/{{local_url}}?q={{x}}', [
      v('base', 'h'),
      v('off', 'o', false),
    ]);
    expect(segments).toEqual([
      { text: '{{ base }}', placeholder: 'defined' },
      { text: '/' },
      { text: '{{off}}', placeholder: 'undefined' },
      { text: '/' },
      { text: '{{local_url}}', placeholder: 'defined' },
      { text: '?q=' },
      { text: '{{x}}', placeholder: 'undefined' },
    ]);
  });
});
