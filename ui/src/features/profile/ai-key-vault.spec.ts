import { TestBed } from '@angular/core/testing';
import { installFakeShell, removeFakeShell } from '../../testing/fake-shell';
import { AiKeyVault } from './ai-key-vault';

describe('AiKeyVault', () => {
  beforeEach(() => localStorage.clear());
  afterEach(() => removeFakeShell());

  it('in a plain browser seals values with a key that cannot be exported', async () => {
    const vault = TestBed.inject(AiKeyVault);
    const key = await crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, false, [
      'encrypt',
      'decrypt',
    ]);
    vault.sealKey = async () => key;
    expect(await vault.set('u1', 'key-1', 'sk-very-secret')).toBe(true);
    const stored = localStorage.getItem('nodara_ai_keys_u1')!;
    expect(stored).not.toContain('sk-very-secret');
    expect(await vault.get('u1', 'key-1')).toBe('sk-very-secret');
    expect(await vault.get('u2', 'key-1')).toBeNull();
    await expect(crypto.subtle.exportKey('raw', key)).rejects.toThrow();

    await vault.delete('u1', 'key-1');
    expect(await vault.get('u1', 'key-1')).toBeNull();
  });

  it('inside the desktop shell keeps one keyring entry per user and key', async () => {
    const shell = installFakeShell();
    const vault = TestBed.inject(AiKeyVault);
    await vault.set('u1', 'key-1', 'a');
    await vault.set('u2', 'key-1', 'b');
    expect([...shell.credentials]).toEqual([
      ['nodara_ai_key_u1_key-1', 'a'],
      ['nodara_ai_key_u2_key-1', 'b'],
    ]);
    expect(await vault.get('u2', 'key-1')).toBe('b');
  });

  it('holds a value the keyring refuses for this run only', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const shell = installFakeShell();
    shell.handlers['credentials.set'] = () => {
      throw 'cannot set credential: locked';
    };
    const vault = TestBed.inject(AiKeyVault);
    expect(await vault.set('u1', 'k', 'v')).toBe(false);
    expect(await vault.get('u1', 'k')).toBe('v');
    vault.forgetVolatile();
    expect(await vault.get('u1', 'k')).toBeNull();
    expect(JSON.stringify(vi.mocked(console.warn).mock.calls)).not.toContain('"v"');
  });
});
