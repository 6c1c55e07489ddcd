import { batchOf } from './fake-native-crypto';
import { TestBed } from '@angular/core/testing';
import { ToastService } from '../../core/toast/toast.service';
import { setupDataLayer } from '../../testing/data-layer';
import { removeFakeShell } from '../../testing/fake-shell';
import { VaultService } from './vault.service';

/** A stand-in device key: envelopes name the key they were made for and hide the value. */
const seal = (key: string, text: string) =>
  `env:${key}:${btoa(String.fromCharCode(...new TextEncoder().encode(text)))}`;
const open = (envelope: string) =>
  new TextDecoder().decode(Uint8Array.from(atob(envelope.split(':')[2]), (c) => c.charCodeAt(0)));

interface Clip {
  text: string;
  readText: () => Promise<string>;
  writeText: (t: string) => Promise<void>;
}

function installClipboard(): Clip {
  const clip: Clip = {
    text: '',
    readText: async () => clip.text,
    writeText: async (t: string) => {
      clip.text = t;
    },
  };
  Object.defineProperty(navigator, 'clipboard', { value: clip, configurable: true });
  return clip;
}

describe('VaultService', () => {
  function setup(user = 'ana') {
    const layer = setupDataLayer();
    let deviceKey = 'k1';
    layer.native.handler = (command, args) => {
      if (command === 'get_or_generate_keypair') {
        return { public_key_base64: deviceKey, is_newly_generated: false };
      }
      if (command === 'encrypt_secret') {
        return seal(String(args['publicKeyBase64']), String(args['secretText']));
      }
      const openOne = (envelope: string) => {
        if (!envelope.startsWith(`env:${deviceKey}:`)) throw 'Failed to decrypt secret: oaep';
        return open(envelope);
      };
      if (command === 'decrypt_secret') return openOne(String(args['encryptedBase64']));
      if (command === 'decrypt_secrets') return batchOf(openOne, args);
      return null;
    };
    layer.signIn(user);
    const vault = TestBed.inject(VaultService);
    const toasts = TestBed.inject(ToastService);
    const file = () => layer.storeFile(`nodara_dev_vault_${user}.bin`);
    return {
      ...layer,
      vault,
      file,
      toastTitles: () => toasts.toasts().map((t) => t.title),
      rotateDeviceKey: (key: string) => (deviceKey = key),
    };
  }

  beforeEach(() => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    vi.spyOn(console, 'info').mockImplementation(() => undefined);
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
    removeFakeShell();
  });

  it('keeps values sealed in the per-user store file, newest first, never revealed', async () => {
    const { vault, file, cloud } = setup();
    await cloud.drive(vault.loadSecrets());
    await vault.saveSecret({ name: ' DB_URL ', plainValue: 'postgres://u:p@h/db' });
    const second = await vault.saveSecret({
      name: 'STRIPE_SECRET_KEY',
      plainValue: 'sk_live_1',
      username: '  ',
      notes: ' rotate in May ',
    });
    vault.toggleReveal(second.id);
    await vault.deleteSecret('missing');
    const stored = file().get('secrets') as Record<string, unknown>[];
    expect(stored.map((r) => r['name'])).toEqual(['STRIPE_SECRET_KEY', 'DB_URL']);
    expect(stored[0]).toMatchObject({
      category: 'payment',
      environment: 'development',
      notes: 'rotate in May',
      isRevealed: false,
      isCloudSynced: false,
    });
    expect(stored[0]).not.toHaveProperty('username');
    expect(stored[1]['category']).toBe('database');
    const text = JSON.stringify(stored);
    expect(text).not.toContain('sk_live_1');
    expect(text).not.toContain('postgres://');
    expect(text).not.toContain('plainValue');
  });

  it('replaces a record of the same name only within the same project or the personal scope', async () => {
    const { vault } = setup();
    await vault.loadSecrets();
    await vault.saveSecret({ name: 'API_KEY', plainValue: 'personal-1' });
    await vault.saveSecret({ name: 'API_KEY', plainValue: 'p1-a', projectId: 'p1' });
    await vault.saveSecret({ name: 'API_KEY', plainValue: 'p2-a', projectId: 'p2' });
    await vault.saveSecret({ name: 'API_KEY', plainValue: 'p1-b', projectId: 'p1' });
    await vault.saveSecret({ name: 'API_KEY', plainValue: 'personal-2' });
    await vault.saveSecret({ name: 'api_key', plainValue: 'other name' });
    expect(vault.secrets().map((s) => `${s.projectId ?? '-'}:${s.plainValue}`)).toEqual([
      '-:other name',
      '-:personal-2',
      'p1:p1-b',
      'p2:p2-a',
    ]);
    await expect(vault.saveSecret({ name: '  ', plainValue: 'x' })).rejects.toThrow(
      'Secret key name cannot be empty.',
    );
    await expect(vault.saveSecret({ name: 'A', plainValue: '' })).rejects.toThrow(
      'Secret value cannot be empty.',
    );
  });

  it('shows a record of an older device key as the placeholder, keeps it and leaves it out of .env', async () => {
    const { vault, file, rotateDeviceKey } = setup();
    await vault.loadSecrets();
    await vault.saveSecret({ name: 'OLD', plainValue: 'old value' });
    rotateDeviceKey('k2');
    await vault.saveSecret({ name: 'NEW', plainValue: 'Error budget' });
    const storedOld = (file().get('secrets') as Record<string, unknown>[])[1]['encryptedValue'];
    await vault.loadSecrets();
    expect(vault.secrets().map((s) => s.plainValue)).toEqual([
      'Error budget',
      '*** Decryption Error ***',
    ]);
    expect(vault.exportAsEnv(vault.secrets())).toBe('NEW="Error budget"');
    expect(vault.getSecretValue('old')).toBeUndefined();
    expect(vault.getSecretValue('new')).toBe('Error budget');
    await vault.updateSecret(vault.secrets()[1].id, { notes: 'still here' });
    expect((file().get('secrets') as Record<string, unknown>[])[1]['encryptedValue']).toBe(
      storedOld,
    );
  });

  it('follows the signed-in user and reports an unreadable store', async () => {
    const { vault, shell, signIn, auth, toastTitles } = setup();
    await vault.loadSecrets();
    await vault.saveSecret({ name: 'A', plainValue: '1' });
    signIn('bea');
    await vault.loadSecrets();
    expect(vault.secrets()).toEqual([]);
    auth.currentUser.set(null);
    TestBed.tick();
    expect(vault.secrets()).toEqual([]);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    shell.handlers['store.get'] = () => {
      throw 'disk gone';
    };
    signIn('ana');
    await vault.loadSecrets();
    expect(toastTitles()).toContain('Vault Error');
    expect(vault.isLoading()).toBe(false);
  });

  describe('sharing with the project team', () => {
    const members = [
      { userId: 'ana', publicKey: 'ana-key' },
      { userId: 'bea', publicKey: 'bea-key' },
      { userId: 'cid' },
    ];

    it('marks a shared save as synced, and a failed share as a local-only save with the notice', async () => {
      const { vault, cloud, toastTitles } = setup();
      await vault.loadSecrets();
      cloud.route = (req) =>
        req.method === 'GET' ? { body: members } : { status: 403, body: { error: 'no' } };
      const failed = await cloud.drive(
        vault.saveSecret({ name: 'A', plainValue: 'v', projectId: 'p1', syncWithProject: true }),
      );
      expect(failed.isCloudSynced).toBe(false);
      expect(toastTitles()).toContain('Cloud Sync Notice');
      cloud.route = (req) => (req.method === 'GET' ? { body: members } : { status: 200 });
      const shared = await cloud.drive(
        vault.saveSecret({ name: 'B', plainValue: 'w', projectId: 'p1', syncWithProject: true }),
      );
      expect(shared.isCloudSynced).toBe(true);
      const body = cloud.bodyOf('POST', '/api/project/p1/secrets') as Record<string, unknown>;
      expect(body).toEqual({
        keyName: 'A',
        memberPayloads: { ana: seal('ana-key', 'v'), bea: seal('bea-key', 'v') },
      });
      expect(JSON.stringify(cloud.requests)).not.toMatch(/"w"|"v"/);
    });

    it('shares a new value of a synced record again, and stops calling it synced when that fails', async () => {
      const { vault, cloud, toastTitles } = setup();
      await vault.loadSecrets();
      cloud.route = (req) => (req.method === 'GET' ? { body: members } : { status: 200 });
      const record = await cloud.drive(
        vault.saveSecret({ name: 'A', plainValue: 'v1', projectId: 'p1', syncWithProject: true }),
      );
      await cloud.drive(vault.updateSecret(record.id, { notes: 'n' }));
      expect(cloud.calls('POST')).toHaveLength(1); // nothing changed that the team holds
      await cloud.drive(vault.updateSecret(record.id, {}, 'v2'));
      expect(cloud.calls('POST')).toHaveLength(2);
      expect(vault.secrets()[0]).toMatchObject({ plainValue: 'v2', isCloudSynced: true });

      cloud.route = () => ({ status: 0 });
      await cloud.drive(vault.updateSecret(record.id, {}, 'v3'));
      expect(vault.secrets()[0]).toMatchObject({ plainValue: 'v3', isCloudSynced: false });
      expect(toastTitles()).toContain('Cloud Sync Notice');
    });

    it('imports team secrets once per project, personal saves only', async () => {
      const { vault, cloud } = setup();
      await vault.loadSecrets();
      await vault.saveSecret({ name: 'EXISTING', plainValue: 'x', projectId: 'p1' });
      cloud.route = () => ({
        body: [
          { keyName: 'EXISTING', encryptedPayload: seal('k1', 'x'), createdAt: 1 },
          { keyName: ' DB_URL ', encryptedPayload: seal('k1', 'pg'), createdAt: 1 },
          { keyName: 'FOREIGN', encryptedPayload: seal('other', 'no'), createdAt: 1 },
        ],
      });
      expect(await cloud.drive(vault.importFromProject('p1', 'w1', 'Team', 'Api'))).toBe(1);
      expect(vault.secrets()[0]).toMatchObject({
        name: 'DB_URL',
        plainValue: 'pg',
        category: 'database',
        workspaceName: 'Team',
        projectName: 'Api',
        isCloudSynced: false,
      });
      expect(cloud.calls('POST')).toEqual([]);
      expect(await cloud.drive(vault.importFromProject('p1', 'w1', 'Team', 'Api'))).toBe(0);
    });
  });

  describe('clipboard copies', () => {
    it('count down from 30, clear the clipboard if it still holds the value, and restart on a second copy', async () => {
      const clip = installClipboard();
      const { vault, toastTitles } = setup();
      vi.useFakeTimers();
      await vault.copySecretWithAutoPurge('first', 'A');
      expect(vault.autoPurgeCountdown()).toBe(30);
      expect(vault.autoPurgeSecretName()).toBe('A');
      await vi.advanceTimersByTimeAsync(20_000);
      expect(vault.autoPurgeCountdown()).toBe(10);
      await vault.copySecretWithAutoPurge('second', 'B');
      expect(vault.autoPurgeCountdown()).toBe(30);
      await vi.advanceTimersByTimeAsync(15_000); // the first copy's 30 s have passed
      expect(clip.text).toBe('second');
      expect(vault.autoPurgeCountdown()).toBe(15);
      await vi.advanceTimersByTimeAsync(15_000);
      expect(clip.text).toBe('');
      expect(vault.autoPurgeCountdown()).toBeNull();
      expect(vault.autoPurgeSecretName()).toBeNull();
      expect(toastTitles()).toContain('Clipboard Purged');
    });

    it('leave alone what the user copied meanwhile', async () => {
      const clip = installClipboard();
      const { vault, toastTitles } = setup();
      vi.useFakeTimers();
      await vault.copySecretWithAutoPurge('secret', 'A');
      clip.text = 'something else';
      await vi.advanceTimersByTimeAsync(30_000);
      expect(clip.text).toBe('something else');
      expect(toastTitles()).not.toContain('Clipboard Purged');
      expect(vault.autoPurgeCountdown()).toBeNull();
    });

    it('say so without a clipboard', async () => {
      Object.defineProperty(navigator, 'clipboard', { value: undefined, configurable: true });
      const { vault, toastTitles } = setup();
      await vault.copySecretWithAutoPurge('x', 'A');
      expect(toastTitles()).toEqual(['Clipboard Error']);
      expect(vault.autoPurgeCountdown()).toBeNull();
    });
  });
});
