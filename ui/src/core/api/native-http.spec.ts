import { installFakeShell, removeFakeShell } from '../../testing/fake-shell';
import { unauthenticatedGet } from './native-http';

const utf8Base64 = (text: string) => btoa(String.fromCharCode(...new TextEncoder().encode(text)));

describe('unauthenticatedGet', () => {
  afterEach(() => {
    removeFakeShell();
    vi.unstubAllGlobals();
  });

  it('goes through the HTTP plug-in inside the desktop shell', async () => {
    const shell = installFakeShell();
    const fetchMock = vi.fn();
    vi.stubGlobal('fetch', fetchMock);
    shell.handlers['http.fetch'] = () => ({ rid: 9 });
    shell.handlers['http.send'] = () => ({ status: 200, status_text: 'OK', url: '', headers: [] });
    shell.handlers['http.read_body'] = () => ({
      body: utf8Base64('{"status":"healthy","note":"çé"}'),
    });

    const res = await unauthenticatedGet('https://api.nodara.test/api/health?_=1', 4000);
    expect(res).toEqual({ ok: true, status: 200, text: '{"status":"healthy","note":"çé"}' });
    expect(shell.calls.map((c) => `${c.name}.${c.operation}`)).toEqual([
      'http.fetch',
      'http.send',
      'http.read_body',
    ]);
    expect(shell.calls[0].args).toEqual({
      url: 'https://api.nodara.test/api/health?_=1',
      method: 'GET',
      timeoutMs: 4000,
    });
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it('uses fetch when the plug-in refuses the request', async () => {
    const shell = installFakeShell();
    shell.handlers['http.fetch'] = () => {
      throw 'not allowed: url';
    };
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    vi.stubGlobal(
      'fetch',
      vi.fn().mockResolvedValue(new Response('{"version":"1"}', { status: 200 })),
    );
    expect(await unauthenticatedGet('https://nodara.test/x', 5000)).toEqual({
      ok: true,
      status: 200,
      text: '{"version":"1"}',
    });
  });

  it('gives up after the time-out and cancels the native request', async () => {
    vi.useFakeTimers();
    try {
      const shell = installFakeShell();
      shell.handlers['http.fetch'] = () => ({ rid: 3 });
      shell.handlers['http.send'] = () => new Promise(() => undefined);
      const pending = unauthenticatedGet('https://api.nodara.test/api/health', 4000);
      const outcome = expect(pending).rejects.toThrow('timed out after 4000 ms');
      await vi.advanceTimersByTimeAsync(4000);
      await outcome;
      expect(shell.calls.some((c) => c.operation === 'cancel' && c.args['rid'] === 3)).toBe(true);
    } finally {
      vi.useRealTimers();
    }
  });
});
