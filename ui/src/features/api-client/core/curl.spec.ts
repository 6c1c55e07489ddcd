import { ApiRequest, draftRequest } from './api-request.model';
import { CurlParseError, mergeCurlImport, parseCurl, splitCommandLine, toCurl } from './curl';

describe('parseCurl', () => {
  it.each([
    ['bare URL', `curl https://a.example/x`, { url: 'https://a.example/x', method: 'GET' }],
    ['-X with quoted URL', `curl -X PUT "http://h/x"`, { url: 'http://h/x', method: 'PUT' }],
    ['-X attached, lower case', `curl -Xdelete h/x`, { url: 'h/x', method: 'DELETE' }],
    ['--request', `curl --request PATCH 'http://h'`, { url: 'http://h', method: 'PATCH' }],
    ['--url', `curl --url 'http://h/u' -X POST`, { url: 'http://h/u', method: 'POST' }],
    ['--url=', `curl --url=http://h/eq`, { url: 'http://h/eq', method: 'GET' }],
    [
      'unknown flags ignored',
      `curl -s -k --compressed -L -o out.txt -m 5 http://h`,
      { url: 'http://h', method: 'GET' },
    ],
    [
      'data makes POST',
      `curl http://h -d 'a=1'`,
      { method: 'POST', body: { type: 'raw', content: 'a=1' } },
    ],
    [
      'explicit method kept with data',
      `curl -X PUT http://h --data-raw '{"a":1}'`,
      { method: 'PUT', body: { type: 'json', content: '{"a":1}' } },
    ],
    [
      '--data-binary',
      `curl http://h --data-binary "x y"`,
      { body: { type: 'raw', content: 'x y' } },
    ],
    [
      'several -d joined with &',
      `curl http://h -d a=1 -d b=2`,
      { body: { type: 'raw', content: 'a=1&b=2' } },
    ],
    [
      '-G moves data to the query',
      `curl -G http://h/s?x=1 -d q=a -d n=2`,
      { url: 'http://h/s?x=1&q=a&n=2', method: 'GET', body: { type: 'none', content: '' } },
    ],
    [
      '@file is never read',
      `curl http://h -d @secrets.txt`,
      { body: { type: 'raw', content: '@secrets.txt' } },
    ],
    [
      '$() and backticks stay text',
      `curl "http://h/$(id)" -d "\`rm -rf\`"`,
      { url: 'http://h/$(id)', body: { type: 'raw', content: '`rm -rf`' } },
    ],
  ])('%s', (_name, command, expected) => {
    expect(parseCurl(command)).toMatchObject(expected);
  });

  it('reads headers in either quote, split at the first colon and trimmed; -u, -A, -b become headers', () => {
    const parsed = parseCurl(
      `curl http://h -H 'Accept: application/json' -H "X-Url:  http://a:1 " -H ':bad' -H 'nocolon' ` +
        `-u ana:pw -A agent/1 -b 'a=1' -HX-Attached:yes`,
    );
    expect(parsed.headers).toEqual([
      { key: 'Accept', value: 'application/json', enabled: true },
      { key: 'X-Url', value: 'http://a:1', enabled: true },
      { key: 'Authorization', value: `Basic ${btoa('ana:pw')}`, enabled: true },
      { key: 'User-Agent', value: 'agent/1', enabled: true },
      { key: 'Cookie', value: 'a=1', enabled: true },
      { key: 'X-Attached', value: 'yes', enabled: true },
    ]);
  });

  it('reads the browser-copied form: single-quoted address, header and a JSON object body', () => {
    const parsed = parseCurl(
      `curl 'https://api.example.com/users' -H 'Content-Type: application/json' -d '{"name": "Ana", "tags": ["a"]}'`,
    );
    expect(parsed).toEqual({
      url: 'https://api.example.com/users',
      method: 'POST',
      headers: [{ key: 'Content-Type', value: 'application/json', enabled: true }],
      body: { type: 'json', content: '{"name": "Ana", "tags": ["a"]}' },
    });
  });

  it('joins lines continued with a backslash (also CRLF) or a caret and keeps line breaks inside quotes', () => {
    const parsed = parseCurl(
      "curl -X POST \\\n  'http://h/x' \\\r\n  -H 'A: 1' ^\n  -d '{\n  \"a\": 1\n}'",
    );
    expect(parsed.url).toBe('http://h/x');
    expect(parsed.headers).toHaveLength(1);
    expect(parsed.body).toEqual({ type: 'json', content: '{\n  "a": 1\n}' });
  });

  it('unescapes inside double quotes and keeps everything inside single quotes', () => {
    expect(splitCommandLine(`a "x \\"q\\" \\$HOME \\n" 'it'\\''s \\n' b\\ c`)).toEqual([
      'a',
      'x "q" $HOME \\n',
      "it's \\n",
      'b c',
    ]);
  });

  it.each([
    ['not curl', 'wget http://h', 'must begin with "curl"'],
    ['no URL', `curl -H 'A: 1'`, 'names no URL'],
    ['open single quote', `curl 'http://h`, 'single quote is not closed'],
    ['open double quote', `curl http://h -d "abc`, 'double quote is not closed'],
    ['flag without value', 'curl http://h -H', '-H needs a value'],
    ['bad method', 'curl -X "GET;rm" http://h', 'not an HTTP method'],
  ])('refuses %s with a clear error', (_n, command, message) => {
    expect(() => parseCurl(command)).toThrow(CurlParseError);
    expect(() => parseCurl(command)).toThrow(message);
  });
});

describe('mergeCurlImport', () => {
  it('takes URL, method, headers and body; keeps name, id, collection and parameters', () => {
    const base: ApiRequest = {
      ...draftRequest(),
      id: 'r1',
      name: 'Kept',
      collectionId: 'c1',
      headers: [{ key: 'Old', value: '1', enabled: true }],
      queryParams: [{ key: 'p', value: '1', enabled: true }],
      body: { type: 'xml', content: '<a/>' },
    };
    const noExtras = mergeCurlImport(base, parseCurl('curl -X DELETE http://h/1'));
    expect(noExtras).toMatchObject({
      id: 'r1',
      name: 'Kept',
      collectionId: 'c1',
      method: 'DELETE',
    });
    expect(noExtras.headers).toEqual(base.headers);
    expect(noExtras.body).toEqual(base.body);
    expect(noExtras.queryParams).toEqual(base.queryParams);
  });
});

describe('toCurl', () => {
  const hostile: ApiRequest = {
    ...draftRequest(),
    method: 'POST',
    url: `{{base}}/it's/$(touch pwned)`,
    headers: [
      { key: 'Authorization', value: 'Bearer "x" `id`', enabled: true },
      { key: 'Off', value: 'no', enabled: false },
      { key: '', value: 'no key', enabled: true },
    ],
    body: { type: 'json', content: `{"q": "it's $HOME"}` },
  };

  it("single-quotes every value, an inner quote written as '\\''", () => {
    expect(toCurl(hostile)).toBe(
      `curl -X POST '{{base}}/it'\\''s/$(touch pwned)' -H 'Authorization: Bearer "x" \`id\`'` +
        ` -d '{"q": "it'\\''s $HOME"}'`,
    );
  });

  it('round-trips through the importer: method, URL, enabled headers and body', () => {
    const back = mergeCurlImport(draftRequest(), parseCurl(toCurl(hostile)));
    expect(back.method).toBe('POST');
    expect(back.url).toBe(hostile.url);
    expect(back.headers).toEqual([hostile.headers[0]]);
    expect(back.body).toEqual(hostile.body);
    for (const method of ['GET', 'PUT', 'PATCH', 'DELETE']) {
      const plain = { ...draftRequest(), method, url: 'http://h/x?a=1&b=2' };
      expect(parseCurl(toCurl(plain))).toMatchObject({ method, url: plain.url });
    }
  });

  it('omits the body for type none or empty content', () => {
    expect(toCurl({ ...draftRequest(), url: 'u', body: { type: 'none', content: 'x' } })).toBe(
      `curl -X GET 'u'`,
    );
    expect(toCurl({ ...draftRequest(), url: 'u', body: { type: 'raw', content: '' } })).toBe(
      `curl -X GET 'u'`,
    );
  });
});
