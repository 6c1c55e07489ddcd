import { TestBed } from '@angular/core/testing';
import { installFakeShell, removeFakeShell } from '../../testing/fake-shell';
import { SessionTokenStore } from './session-token-store';

describe('SessionTokenStore inside the desktop shell', () => {
  beforeEach(() => vi.spyOn(console, 'info').mockImplementation(() => undefined));
  afterEach(() => removeFakeShell());

  it('moves a token left in the plain store file into the credential store', async () => {
    const shell = installFakeShell();
    shell.stores.set(
      'nodara_auth.bin',
      new Map<string, unknown>([
        ['jwt_token', 'old-token'],
        ['current_user', { id: 'u' }],
      ]),
    );
    const tokens = TestBed.inject(SessionTokenStore);

    expect(await tokens.get()).toBe('old-token');
    expect(shell.credentials.get('nodara_session_token')).toBe('old-token');
    expect(shell.stores.get('nodara_auth.bin')!.has('jwt_token')).toBe(false);
    expect(shell.stores.get('nodara_auth.bin')!.get('current_user')).toEqual({ id: 'u' });
    expect(shell.calls.some((c) => c.name === 'store' && c.operation === 'save')).toBe(true);
  });

  it('never writes the token to a store file, even when the credential store fails', async () => {
    const shell = installFakeShell();
    const tokens = TestBed.inject(SessionTokenStore);
    await tokens.set('t1');
    expect(shell.credentials.get('nodara_session_token')).toBe('t1');

    shell.handlers['credentials.set'] = () => {
      throw new Error('no keyring');
    };
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    await tokens.set('t2');
    const storeWrites = shell.calls.filter((c) => c.name === 'store' && c.operation === 'set');
    expect(storeWrites).toEqual([]);
    expect(JSON.stringify(vi.mocked(console.warn).mock.calls)).not.toContain('t2');

    await tokens.delete();
    expect(shell.credentials.has('nodara_session_token')).toBe(false);
  });
});
