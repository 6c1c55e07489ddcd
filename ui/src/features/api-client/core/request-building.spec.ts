import { ApiRequest, draftRequest } from './api-request.model';
import { formatBulkPairs, parseBulkPairs, prepareRequest } from './request-building';

const vars: Record<string, string> = { host: 'api.local:8080', id: '42', q: 'a b&c' };
const resolve = (t: string) => t.replace(/\{\{(\w+)\}\}/g, (w, k: string) => vars[k] ?? w);

function request(patch: Partial<ApiRequest>): ApiRequest {
  return { ...draftRequest(), ...patch };
}

describe('prepareRequest', () => {
  it('puts http:// before an address without a scheme and keeps one with a scheme', () => {
    expect(prepareRequest(request({ url: '{{host}}/x' }), resolve).url).toBe(
      'http://api.local:8080/x',
    );
    expect(prepareRequest(request({ url: 'HTTPS://h/x' }), resolve).url).toBe('HTTPS://h/x');
  });

  it('substitutes and percent-encodes query keys and values, joining with & after an existing ?', () => {
    const queryParams = [
      { key: 'search', value: '{{q}}', enabled: true },
      { key: 'off', value: '1', enabled: false },
      { key: '', value: 'nokey', enabled: true },
      { key: 'id{{id}}', value: 'ü', enabled: true },
    ];
    expect(prepareRequest(request({ url: 'h/p', queryParams }), resolve).url).toBe(
      'http://h/p?search=a%20b%26c&id42=%C3%BC',
    );
    expect(prepareRequest(request({ url: 'h/p?x=1', queryParams }), resolve).url).toBe(
      'http://h/p?x=1&search=a%20b%26c&id42=%C3%BC',
    );
  });

  it('builds headers: enabled with a key, values substituted, keys not, last of a key wins', () => {
    const headers = [
      { key: 'X-Id', value: '{{id}}', enabled: true },
      { key: 'X-{{id}}', value: 'k', enabled: true },
      { key: 'X-Off', value: 'no', enabled: false },
      { key: 'X-Id', value: 'again', enabled: true },
    ];
    expect(prepareRequest(request({ url: 'h', headers }), resolve).headers).toEqual([
      ['X-Id', 'again'],
      ['X-{{id}}', 'k'],
    ]);
  });

  it.each([
    ['json body adds JSON content type', 'rest', 'json', [], 'application/json'],
    [
      'user Content-Type kept with JSON',
      'rest',
      'json',
      [['Content-Type', 'text/plain']],
      'text/plain',
    ],
    [
      'soap always forces its type',
      'soap',
      'raw',
      [['Content-Type', 'text/plain']],
      'text/xml; charset=utf-8',
    ],
    ['raw body gets none', 'rest', 'raw', [], undefined],
  ] as const)('%s', (_n, mode, type, given, expected) => {
    const headers = given.map(([key, value]) => ({ key, value, enabled: true }));
    const prepared = prepareRequest(
      request({ url: 'h', method: 'POST', mode, headers, body: { type, content: 'x' } }),
      resolve,
    );
    expect(new Map(prepared.headers).get('Content-Type')).toBe(expected);
  });

  it.each([
    ['GET', 'json', '{"a":1}', null],
    ['POST', 'none', 'ignored', null],
    ['POST', 'raw', '', null],
    ['POST', 'raw', 'id={{id}}', 'id=42'],
    ['PUT', 'xml', '<a/>', '<a/>'],
    ['PATCH', 'json', '{}', '{}'],
    ['DELETE', 'raw', 'x', 'x'],
  ] as const)('%s with a %s body %j sends %j', (method, type, content, expected) => {
    expect(
      prepareRequest(request({ url: 'h', method, body: { type, content } }), resolve).body,
    ).toBe(expected);
  });
});

describe('bulk pairs', () => {
  it('drops disabled pairs, lines without a colon after a character and blank keys', () => {
    const text =
      'Accept: json\nno colon\n: empty key\n  : blank\nX-Trim :  a:b  \r\nAuthorization:Bearer t';
    expect(parseBulkPairs(text)).toEqual([
      { key: 'Accept', value: 'json', enabled: true },
      { key: 'X-Trim', value: 'a:b', enabled: true },
      { key: 'Authorization', value: 'Bearer t', enabled: true },
    ]);
    expect(
      formatBulkPairs([
        { key: 'A', value: '1', enabled: true },
        { key: 'B', value: '2', enabled: false },
      ]),
    ).toBe('A: 1');
  });
});
