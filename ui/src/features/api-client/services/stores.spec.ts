import { TestBed } from '@angular/core/testing';
import { setupDataLayer } from '../../../testing/data-layer';
import { removeFakeShell } from '../../../testing/fake-shell';
import { ApiEnvironment, ApiRequest, draftRequest } from '../core/api-request.model';
import { ApiCollection, ApiCollectionStore } from './api-collection.store';
import { envSecretsName } from './env-secret-store';
import { ApiEnvironmentService } from './environment.service';
import { ApiHistoryStore } from './history.store';

const req = (id: string, order?: number, collectionId = ''): ApiRequest => ({
  ...draftRequest(),
  id,
  name: id,
  collectionId,
  order,
});
const col = (id: string, requests: ApiRequest[] = [], extra: Partial<ApiCollection> = {}) =>
  ({ id, name: id, workspaceId: 'w', folders: [], requests, ...extra }) as ApiCollection;

describe('ApiCollectionStore', () => {
  let env: ReturnType<typeof setupDataLayer>;
  let store: ApiCollectionStore;

  beforeEach(async () => {
    env = setupDataLayer();
    store = TestBed.inject(ApiCollectionStore);
    env.storeFile('nodara_api_collections_u1.bin').set('collections', [
      col('a', [req('a1', 0, 'a'), req('a2', 1, 'a'), req('a3', 2, 'a')], {
        order: 1,
        projectId: 'p',
      }),
      col('b', [req('b1', 0, 'b')], { order: 0, projectId: 'p' }),
      col('c', [], { order: 2 }),
    ]);
    env.signIn('u1');
    await store.awaitHydration();
  });
  afterEach(() => removeFakeShell());

  const puts = () =>
    env.cloud.requests.filter((r) => r.method === 'PUT').map((r) => r.path.split('/').pop());
  const names = (id: string) => store.get(id)!.requests.map((r) => `${r.id}@${r.order}`);

  it('moves a request between collections: both renumbered, collectionId changed, two PUTs', async () => {
    store.moveRequest('a', 'b', 1, 0);
    await env.cloud.settle();
    expect(names('b')).toEqual(['a2@0', 'b1@1']);
    expect(names('a')).toEqual(['a1@0', 'a3@1']);
    expect(store.get('b')!.requests[0].collectionId).toBe('b');
    expect(puts()).toEqual(['b', 'a']);
  });

  it('moves within one collection with one PUT; an empty slot or unknown collection changes nothing', async () => {
    store.moveRequest('a', 'a', 0, 2);
    store.moveRequest('a', 'a', 7, 0);
    store.moveRequest('a', 'zzz', 0, 0);
    await env.cloud.settle();
    expect(names('a')).toEqual(['a2@0', 'a3@1', 'a1@2']);
    expect(puts()).toEqual(['a']);
  });

  it('reorders only the shown list for a project filter, locally', async () => {
    store.reorderCollections(0, 1, 'p');
    store.reorderCollections(0, 5, 'p');
    await env.cloud.settle();
    expect(store.visible('p').map((c) => c.id)).toEqual(['a', 'b']);
    expect(store.visible('').map((c) => `${c.id}@${c.order}`)).toEqual(['a@0', 'b@1', 'c@2']);
    expect(puts()).toEqual([]);
  });

  it('adds, updates and deletes requests through whole-collection PUTs; an unknown holder sends nothing', async () => {
    expect(store.addRequest('c', req('c1', undefined, 'c'))).toBe(true);
    expect(store.addRequest('nope', req('x'))).toBe(false);
    expect(store.updateRequest('a1', { name: 'renamed' })).toBe(true);
    expect(store.updateRequest('ghost', { name: 'x' })).toBe(false);
    store.deleteRequest('b1');
    await env.cloud.settle();
    expect(puts()).toEqual(['c', 'a', 'b']);
    expect(store.get('a')!.requests[0].name).toBe('renamed');
    expect(store.get('b')!.requests).toEqual([]);
  });
});

describe('ApiHistoryStore', () => {
  afterEach(() => removeFakeShell());

  it('keeps the newest 50 copies under fresh ids and writes them to the user file', async () => {
    const env = setupDataLayer();
    const history = TestBed.inject(ApiHistoryStore);
    history.addHistory(req('before-load'));
    env.signIn('u1');
    await history.awaitHydration();
    for (let i = 1; i <= 51; i++) history.addHistory(req(`r${i}`, undefined, 'col'));
    expect(history.history()).toHaveLength(50);
    expect(history.history()[0].name).toBe('r51');
    expect(history.history()[49].name).toBe('r2');
    expect(history.history()[0].id).not.toBe('r51');
    expect(history.history()[0].collectionId).toBe('col');
    await history.flushWrites();
    const file = env.storeFile('nodara_api_history_u1.bin').get('history') as ApiRequest[];
    expect(file).toHaveLength(50);
    history.clearHistory();
    await history.flushWrites();
    expect(env.storeFile('nodara_api_history_u1.bin').get('history')).toEqual([]);
  });
});

describe('ApiEnvironmentService', () => {
  afterEach(() => removeFakeShell());

  const environment = (id: string, variables: ApiEnvironment['variables']): ApiEnvironment => ({
    id,
    name: id,
    workspaceId: 'w',
    variables,
  });

  it('keeps secret values in the OS keyring, never in the file, and reads them back at sign-in', async () => {
    const env = setupDataLayer();
    const service = TestBed.inject(ApiEnvironmentService);
    env.signIn('u1');
    await service.awaitHydration();
    service.addEnvironment(
      environment('e1', [
        { key: 'baseUrl', value: 'api.local', isSecret: false, enabled: true },
        { key: 'token', value: 'tok-SECRET-1', isSecret: true, enabled: true },
      ]),
    );
    await service.flushWrites();
    const file = env.storeFile('nodara_api_envs_u1.bin');
    expect(JSON.stringify([...file.entries()])).not.toContain('tok-SECRET-1');
    expect(file.get('activeEnvironmentId')).toBe('e1');
    expect(env.shell.credentials.get(envSecretsName('u1'))).toContain('tok-SECRET-1');
    expect(service.resolveVariables('{{baseUrl}}/{{token}}')).toBe('api.local/tok-SECRET-1');

    env.auth.currentUser.set(null);
    await service.awaitHydration();
    expect(service.environments()).toEqual([]);
    expect(service.activeEnvironment()).toBeNull();
    env.signIn('u1');
    await service.awaitHydration();
    expect(service.activeEnvironment()?.variables[1].value).toBe('tok-SECRET-1');
  });

  it('does not overwrite stored secrets when the keyring cannot be read', async () => {
    const env = setupDataLayer();
    env.shell.credentials.set(envSecretsName('u1'), JSON.stringify({ e1: { '0': 'kept' } }));
    env
      .storeFile('nodara_api_envs_u1.bin')
      .set('environments', [
        environment('e1', [{ key: 't', value: '', isSecret: true, enabled: true }]),
      ]);
    env.shell.handlers['credentials.get'] = () => {
      throw new Error('locked');
    };
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const service = TestBed.inject(ApiEnvironmentService);
    env.signIn('u1');
    await service.awaitHydration();
    service.updateEnvironment('e1', {
      variables: [{ key: 't', value: 'typed', isSecret: true, enabled: true }],
    });
    await service.flushWrites();
    expect(env.shell.credentials.get(envSecretsName('u1'))).toBe(
      JSON.stringify({ e1: { '0': 'kept' } }),
    );
  });

  it('seals secret values with the browser key outside the desktop shell', async () => {
    const env = setupDataLayer();
    removeFakeShell();
    const service = TestBed.inject(ApiEnvironmentService);
    const { EnvSecretStore } = await import('./env-secret-store');
    const key = await crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, false, [
      'encrypt',
      'decrypt',
    ]);
    TestBed.inject(EnvSecretStore).sealKey = async () => key;
    localStorage.clear();
    env.signIn('u2');
    await service.awaitHydration();
    service.addEnvironment(
      environment('e', [{ key: 'pw', value: 'p@ss-SECRET', isSecret: true, enabled: true }]),
    );
    await service.flushWrites();
    const everything = Object.keys(localStorage)
      .map((k) => localStorage.getItem(k))
      .join('\n');
    expect(localStorage.getItem(envSecretsName('u2'))).toBeTruthy();
    expect(everything).not.toContain('p@ss-SECRET');
  });

  it('fills vault placeholders from the developer vault and switches environments', async () => {
    const env = setupDataLayer();
    const service = TestBed.inject(ApiEnvironmentService);
    const { VaultService } = await import('../../vault');
    vi.spyOn(TestBed.inject(VaultService), 'getSecretValue').mockImplementation((name) =>
      name.toLowerCase() === 'token' ? '  vault-value  ' : undefined,
    );
    env.signIn('u1');
    await service.awaitHydration();
    service.addEnvironment(
      environment('a', [{ key: 'h', value: 'A', isSecret: false, enabled: true }]),
    );
    service.addEnvironment(
      environment('b', [{ key: 'h', value: 'B', isSecret: false, enabled: true }]),
    );
    expect(service.resolveVariables('{{h}} {{vault.TOKEN}} {{vault.other}}')).toBe(
      'B vault-value {{vault.other}}',
    );
    service.setActiveEnvironment('a');
    service.updateEnvironment('a', { name: 'renamed' });
    expect(service.activeEnvironment()?.name).toBe('renamed');
    service.setActiveEnvironment('unknown');
    expect(service.activeEnvironment()).toBeNull();
    service.setActiveEnvironment('b');
    service.removeEnvironment('b');
    expect(service.activeEnvironment()).toBeNull();
  });
});
