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

  const keyringDown = (shell: ReturnType<typeof installFakeShell>, ...ops: string[]) => {
    for (const op of ops) {
      shell.handlers[`credentials.${op}`] = () => {
        throw 'cannot ' + op + ' credential nodara_session_token: no Secret Service';
      };
    }
  };

  it('after a refused write the earlier token is never handed out again', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const shell = installFakeShell();
    shell.credentials.set('nodara_session_token', 'token-of-ana');
    const tokens = TestBed.inject(SessionTokenStore);
    keyringDown(shell, 'set');
    await tokens.set('token-of-bob');
    expect(await tokens.get()).toBe('token-of-bob');
    // The earlier entry is gone too, so a later start cannot pair it with the new user.
    expect(shell.credentials.has('nodara_session_token')).toBe(false);
  });

  it('a token the keyring could not take stays usable, is removed at logout, and moves at the next start', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const shell = installFakeShell();
    const file = new Map<string, unknown>([['jwt_token', 'plain-token']]);
    shell.stores.set('nodara_auth.bin', file);
    keyringDown(shell, 'set');
    const first = TestBed.inject(SessionTokenStore);
    expect(await first.get()).toBe('plain-token');
    expect(file.get('jwt_token')).toBe('plain-token');

    await first.delete();
    expect(file.has('jwt_token')).toBe(false);

    // Another start, the keyring back: a token found in the file is moved, not left there.
    file.set('jwt_token', 'plain-token-2');
    delete shell.handlers['credentials.set'];
    TestBed.resetTestingModule();
    expect(await TestBed.inject(SessionTokenStore).get()).toBe('plain-token-2');
    expect(shell.credentials.get('nodara_session_token')).toBe('plain-token-2');
    expect(file.has('jwt_token')).toBe(false);
  });

  it('a failed read rejects instead of answering "no token"', async () => {
    const shell = installFakeShell();
    shell.credentials.set('nodara_session_token', 't');
    keyringDown(shell, 'get');
    await expect(TestBed.inject(SessionTokenStore).get()).rejects.toMatch(/cannot get credential/);
  });
});
