import { checkHealth } from './health-check';
import { RawResponse } from './native-http';

const ID = 'nodara-api-v1';
const answer = (status: number, body: unknown): RawResponse => ({
  ok: status >= 200 && status < 300,
  status,
  text: typeof body === 'string' ? body : JSON.stringify(body),
});

describe('health check', () => {
  beforeEach(() => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  });

  it.each([
    [
      'healthy with the expected identifier',
      answer(200, { status: 'healthy', verificationToken: ID }),
      true,
    ],
    ['healthy without an identifier', answer(200, { status: 'healthy' }), true],
    [
      'healthy with a wrong identifier',
      answer(200, { status: 'healthy', verificationToken: 'x' }),
      false,
    ],
    [
      'healthy with an empty identifier',
      answer(200, { status: 'healthy', verificationToken: '' }),
      false,
    ],
    ['not healthy', answer(200, { status: 'degraded', verificationToken: ID }), false],
    ['a server error', answer(503, { status: 'healthy' }), false],
    ['not JSON', answer(200, '<html>'), false],
  ])('%s', async (_, res, healthy) => {
    const get = vi.fn().mockResolvedValue(res);
    expect(await checkHealth('https://api.nodara.test', ID, get)).toBe(healthy);
    expect(get.mock.calls[0][0]).toMatch(/^https:\/\/api\.nodara\.test\/api\/health\?_=\d+$/);
    expect(get.mock.calls[0][1]).toBe(4000);
  });

  it('logs a wrong identifier as a possible interception', async () => {
    const get = vi
      .fn()
      .mockResolvedValue(answer(200, { status: 'healthy', verificationToken: 'x' }));
    await checkHealth('https://b.nodara.test', ID, get);
    expect(console.error).toHaveBeenCalledWith(
      '[ApiConfig] Health check FAILED verification for https://b.nodara.test — possible MITM',
    );
  });

  it('counts a transport failure as unhealthy', async () => {
    expect(
      await checkHealth('https://x.nodara.test', ID, vi.fn().mockRejectedValue(new Error('down'))),
    ).toBe(false);
  });
});
