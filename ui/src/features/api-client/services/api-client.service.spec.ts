import { TestBed } from '@angular/core/testing';
import { setupDataLayer } from '../../../testing/data-layer';
import { removeFakeShell } from '../../../testing/fake-shell';
import { ApiRequest, MAX_BODY_BYTES, draftRequest } from '../core/api-request.model';
import { ApiClientService } from './api-client.service';
import { BODY_PIECE_BYTES } from './transport';

const b64 = (text: string) => btoa(String.fromCharCode(...new TextEncoder().encode(text)));

const post: ApiRequest = {
  ...draftRequest(),
  method: 'POST',
  url: 'echo.local/items',
  headers: [{ key: 'X-A', value: '1', enabled: true }],
  body: { type: 'json', content: '{"a":1}' },
};

describe('ApiClientService transport choice', () => {
  let env: ReturnType<typeof setupDataLayer>;
  let service: ApiClientService;
  let fetchCalls: number;

  beforeEach(() => {
    env = setupDataLayer();
    service = TestBed.inject(ApiClientService);
    fetchCalls = 0;
    vi.spyOn(globalThis, 'fetch').mockImplementation(async () => {
      fetchCalls++;
      return new Response('from fetch', { status: 201, headers: { 'Content-Type': 'text/plain' } });
    });
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  });
  afterEach(() => {
    removeFakeShell();
    vi.restoreAllMocks();
  });

  it('sends natively with the built request and reads status, headers, body, size and phases', async () => {
    let args: Record<string, unknown> = {};
    env.shell.handlers['http.user_request'] = (a) => {
      args = a;
      return {
        status: 404,
        status_text: 'Not Found',
        headers: [
          ['Content-Type', 'application/json'],
          ['Set-Cookie', 'a=1'],
          ['set-cookie', 'b=2'],
        ],
        body: b64('{"é":1}'),
        truncated: false,
        timings: {
          dns_ms: 1,
          connect_ms: 2,
          tls_ms: 0,
          first_byte_ms: 3,
          download_ms: 0,
          total_ms: 6,
        },
      };
    };
    const response = await service.sendRequest(post);
    expect(args).toMatchObject({
      url: 'http://echo.local/items',
      method: 'POST',
      headers: [
        ['X-A', '1'],
        ['Content-Type', 'application/json'],
      ],
      body: b64('{"a":1}'),
    });
    expect(response).toMatchObject({
      status: 404,
      statusText: 'Not Found',
      body: '{"é":1}',
      bodyType: 'json',
      size: 8,
      headers: { 'content-type': 'application/json', 'set-cookie': 'a=1, b=2' },
      timings: { dnsMs: 1, connectMs: 2, firstByteMs: 3, totalMs: 6 },
    });
    expect(fetchCalls).toBe(0);
  });

  describe('a large native body, read from the address the answer names', () => {
    const address = 'nodara-app://localhost/.response-body/abc';
    // Serves `text` in the byte ranges asked for, as the host does, until its end was served.
    const serve = (text: string) => {
      const bytes = new TextEncoder().encode(text);
      const ranges: string[] = [];
      let done = false;
      vi.mocked(fetch).mockImplementation(async (input, init) => {
        const range = new Headers(init?.headers).get('Range') ?? '';
        ranges.push(range);
        const m = /^bytes=(\d+)-(\d+)$/.exec(range);
        if (String(input) !== address || done || !m) return new Response('', { status: 404 });
        const last = Math.min(Number(m[2]), bytes.length - 1);
        done = last === bytes.length - 1;
        return new Response(bytes.slice(Number(m[1]), last + 1), { status: 206 });
      });
      env.shell.handlers['http.user_request'] = () => ({
        status: 200,
        status_text: 'OK',
        headers: [['Content-Type', 'application/json']],
        body_url: address,
        body_bytes: bytes.length,
        truncated: false,
      });
      return ranges;
    };

    it('is read a piece at a time and kept as bytes, made text only when read', async () => {
      const text = '["' + 'é'.repeat(BODY_PIECE_BYTES) + '"]';
      const ranges = serve(text);
      const response = await service.sendRequest(post);
      const size = 2 * BODY_PIECE_BYTES + 4;
      expect(ranges).toEqual([
        `bytes=0-${BODY_PIECE_BYTES - 1}`,
        `bytes=${BODY_PIECE_BYTES}-${2 * BODY_PIECE_BYTES - 1}`,
        `bytes=${2 * BODY_PIECE_BYTES}-${size - 1}`,
      ]);
      expect(response).toMatchObject({ status: 200, size, bodyType: 'json' });
      expect(response.bodyBytes?.reduce((n, c) => n + c.length, 0)).toBe(size);
      expect(response.body === text).toBe(true);
    });

    it('takes no part in the time, which ends when the headers were there', async () => {
      // A clock moved by hand: the host took 40 ms to the headers and 15 more for the body, and
      // reading the body from the host takes the page a whole second.
      let clock = 1000;
      vi.spyOn(performance, 'now').mockImplementation(() => clock);
      const ranges = serve('["' + 'x'.repeat(BODY_PIECE_BYTES) + '"]');
      const handOver = vi.mocked(fetch).getMockImplementation()!;
      vi.mocked(fetch).mockImplementation(async (...args) => {
        clock += 500;
        return handOver(...args);
      });
      env.shell.handlers['http.user_request'] = () => {
        clock += 55;
        return {
          status: 200,
          status_text: 'OK',
          headers: [],
          body_url: address,
          body_bytes: BODY_PIECE_BYTES + 4,
          truncated: false,
          timings: { download_ms: 15, total_ms: 55 },
        };
      };
      const response = await service.sendRequest(post);
      expect(ranges).toHaveLength(2);
      expect(response.time).toBe(40);
    });

    it('that cannot be read fails this send, and nothing goes out again', async () => {
      serve('{"big":"é"}');
      await service.sendRequest(post);
      const before = env.shell.calls.filter((c) => c.name === 'http').length;
      vi.mocked(fetch).mockImplementation(async () => new Response('', { status: 404 }));
      await expect(service.sendRequest(post)).rejects.toThrow(
        'the response body could not be read (404)',
      );
      expect(env.shell.calls.filter((c) => c.name === 'http')).toHaveLength(before + 1);
    });

    it('small enough stays text', async () => {
      serve('{"big":"é"}');
      const response = await service.sendRequest(post);
      expect(response).toMatchObject({ body: '{"big":"é"}', size: 12 });
      expect(response.bodyBytes).toBeUndefined();
    });
  });

  it.each([
    ['request not sent: Could not resolve host', 1],
    ['not allowed: http.user_request', 1],
    ['request failed after sending: Recv failure: Connection reset by peer', 0],
    ['request cancelled after sending', 0],
    ['something unexpected', 0],
  ])('after the native answer %j fetch is used %d time(s)', async (failure, expected) => {
    env.shell.handlers['http.user_request'] = () => {
      throw new Error(failure);
    };
    const outcome = await service.sendRequest(post).then(
      (r) => r.body,
      (e: Error) => `failed: ${e.message}`,
    );
    expect(fetchCalls).toBe(expected);
    expect(outcome).toBe(
      expected
        ? 'from fetch'
        : `failed: ${failure.replace(/^request cancelled.*/, 'Request cancelled')}`,
    );
  });

  it('cancels the running native request by its id and rejects without a second send', async () => {
    let release: (v: unknown) => void = () => undefined;
    env.shell.handlers['http.user_request'] = () =>
      new Promise(
        (_, reject) => (release = () => reject(new Error('request cancelled after sending'))),
      );
    env.shell.handlers['http.cancel_user_request'] = () => {
      release(null);
      return true;
    };
    const sent = service.sendRequest(post);
    await new Promise((r) => setTimeout(r, 0));
    service.cancelRequest();
    await expect(sent).rejects.toThrow('Request cancelled');
    const ids = env.shell.calls.filter((c) => c.name === 'http').map((c) => c.args['requestId']);
    expect(ids[0]).toBeTruthy();
    expect(ids).toEqual([ids[0], ids[0]]);
    expect(fetchCalls).toBe(0);
  });

  describe('through fetch, a body', () => {
    const text = 'ab€'.repeat(500_000); // 2.5 MB: several megabyte pieces
    const size = new TextEncoder().encode(text).length;
    it.each([
      ['of declared length', { 'Content-Length': String(size) }],
      ['of unknown length', {}],
      ['declared but encoded', { 'Content-Length': String(size), 'Content-Encoding': 'br' }],
    ])('%s arrives whole', async (_, headers: Record<string, string>) => {
      removeFakeShell();
      vi.mocked(fetch).mockImplementation(async () => new Response(text, { headers }));
      const response = await service.sendRequest({ ...post, method: 'GET' });
      expect(response.size).toBe(size);
      expect(response.truncated).toBeUndefined();
      expect(response.body === text).toBe(true);
    });

    it('over the size limit is cut there and flagged', async () => {
      removeFakeShell();
      const megabyte = new Uint8Array(1024 * 1024).fill(120);
      let sent = 0;
      const endless = new ReadableStream<Uint8Array>({
        pull: (controller) => {
          sent += megabyte.length;
          controller.enqueue(megabyte);
        },
      });
      vi.mocked(fetch).mockImplementation(async () => new Response(endless));
      const response = await service.sendRequest({ ...post, method: 'GET' });
      expect(response.size).toBe(MAX_BODY_BYTES);
      expect(response.truncated).toBe(true);
      expect(sent).toBeLessThan(MAX_BODY_BYTES + 4 * megabyte.length);
    });
  });

  it('uses fetch outside the desktop shell', async () => {
    removeFakeShell();
    const response = await service.sendRequest({ ...post, method: 'GET' });
    expect(response).toMatchObject({ status: 201, body: 'from fetch', bodyType: 'text' });
    expect(fetchCalls).toBe(1);
    const [, init] = vi.mocked(fetch).mock.calls[0];
    expect(init?.body).toBeNull();
  });
});
