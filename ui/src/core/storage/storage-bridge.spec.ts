import { TestBed } from '@angular/core/testing';
import { installFakeShell, removeFakeShell } from '../../testing/fake-shell';
import { StorageBridge } from './storage-bridge';

describe('StorageBridge', () => {
  beforeEach(() => localStorage.clear());
  afterEach(() => removeFakeShell());

  it('keeps keys as JSON under nodara_store_{name}_{key} in a plain browser', async () => {
    const store = TestBed.inject(StorageBridge).open('nodara_auth.bin');
    await store.set('current_user', { id: 'u1' });
    await store.set('jwt_token', 't');
    localStorage.setItem('nodara_store_other.bin_jwt_token', '"keep"');

    expect(localStorage.getItem('nodara_store_nodara_auth.bin_current_user')).toBe('{"id":"u1"}');
    expect(await store.get('current_user')).toEqual({ id: 'u1' });
    expect(await store.delete('jwt_token')).toBe(true);
    expect(await store.delete('jwt_token')).toBe(false);

    await store.clear();
    expect(localStorage.getItem('nodara_store_nodara_auth.bin_current_user')).toBeNull();
    expect(localStorage.getItem('nodara_store_other.bin_jwt_token')).toBe('"keep"');
  });

  it('reads a corrupt browser entry as null', async () => {
    localStorage.setItem('nodara_store_s.bin_k', '{broken');
    expect(await TestBed.inject(StorageBridge).open('s.bin').get('k')).toBeNull();
  });

  it('uses the store plug-in inside the desktop shell', async () => {
    const shell = installFakeShell();
    const store = TestBed.inject(StorageBridge).open('nodara_api_config.bin');
    await store.set('api_active_endpoint', 'https://api.nodara.test');
    await store.save();
    expect(shell.stores.get('nodara_api_config.bin')?.get('api_active_endpoint')).toBe(
      'https://api.nodara.test',
    );
    expect(shell.calls.map((c) => c.operation)).toEqual(['load', 'set', 'save']);
    expect(localStorage.length).toBe(0);
  });

  it('falls back to browser storage with a warning when the store plug-in cannot load', async () => {
    const shell = installFakeShell();
    shell.handlers['store.load'] = () => {
      throw new Error('not allowed: store.load');
    };
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const store = TestBed.inject(StorageBridge).open('prefs.bin');
    await store.set('k', 1);
    expect(localStorage.getItem('nodara_store_prefs.bin_k')).toBe('1');
    expect(warn.mock.calls[0].join(' ')).toContain('prefs.bin');
  });
  it('sends the first read with the load instead of after its answer', async () => {
    const shell = installFakeShell();
    let answerLoad: (v: boolean) => void = () => undefined;
    shell.handlers['store.load'] = () => new Promise<boolean>((ok) => (answerLoad = ok));
    shell.stores.set('nodara_auth.bin', new Map([['current_user', { id: 'u1' }]]));
    const read = TestBed.inject(StorageBridge).open('nodara_auth.bin').get('current_user');
    await Promise.resolve();
    // Both left before the load was answered.
    expect(shell.calls.map((c) => c.operation)).toEqual(['get', 'load']);
    answerLoad(true);
    expect(await read).toEqual({ id: 'u1' });
  });

  it('answers a read from browser storage when the load fails, whatever the early read did', async () => {
    const shell = installFakeShell();
    shell.handlers['store.load'] = () => {
      throw new Error('not allowed: store.load');
    };
    shell.handlers['store.get'] = () => {
      throw new Error('not allowed: store.get');
    };
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    localStorage.setItem('nodara_store_prefs.bin_k', '7');
    expect(await TestBed.inject(StorageBridge).open('prefs.bin').get('k')).toBe(7);
  });
});
