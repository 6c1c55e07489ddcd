import { batchOf } from './fake-native-crypto';
import { TestBed } from '@angular/core/testing';
import { ToastService } from '../../core/toast/toast.service';
import { setupDataLayer } from '../../testing/data-layer';
import { removeFakeShell } from '../../testing/fake-shell';
import { proj, ws } from '../../testing/records';
import { ProjectStore } from '../projects';
import { WorkspaceStore } from '../workspaces';
import { CARD_PAGE, DevVault } from './dev-vault';
import { VaultService } from './vault.service';

describe('DevVault', () => {
  async function setup() {
    const env = setupDataLayer();
    let deviceKey = 'k1';
    env.native.handler = (command, args) => {
      if (command === 'get_or_generate_keypair') {
        return { public_key_base64: deviceKey, is_newly_generated: false };
      }
      if (command === 'encrypt_secret')
        return `env:${args['publicKeyBase64']}:${args['secretText']}`;
      const openOne = (envelope: string) => {
        const [, key, ...rest] = envelope.split(':');
        if (key !== deviceKey) throw 'Failed to decrypt secret: oaep';
        return rest.join(':');
      };
      if (command === 'decrypt_secret') return openOne(String(args['encryptedBase64']));
      if (command === 'decrypt_secrets') return batchOf(openOne, args);
      if (command === 'is_project_cloned') return false;
      return null;
    };
    env.storeFile('nodara_workspaces_u1.bin').set('workspaces', [ws('w1'), ws('empty')]);
    env
      .storeFile('nodara_projects_u1.bin')
      .set('projects', [proj('p1', { workspaceId: 'w1', name: 'Api' })]);
    env.signIn('u1');
    await TestBed.inject(WorkspaceStore).awaitHydration();
    await TestBed.inject(ProjectStore).awaitHydration();
    await env.cloud.settle();
    const vault = TestBed.inject(VaultService);
    await vault.loadSecrets();
    const fixture = TestBed.createComponent(DevVault);
    const view = fixture.componentInstance;
    const render = async () => {
      fixture.detectChanges();
      await fixture.whenStable();
      for (let turn = 0; vault.isLoading(); turn++) {
        if (turn > 200) throw new Error('the vault never finished loading');
        await new Promise((r) => setTimeout(r, 0));
      }
      fixture.detectChanges();
      return fixture.nativeElement as HTMLElement;
    };
    const toasts = TestBed.inject(ToastService);
    return {
      env,
      vault,
      view,
      render,
      rotateDeviceKey: (k: string) => (deviceKey = k),
      toastMessages: () => toasts.toasts().map((t) => `${t.title}: ${t.message}`),
    };
  }

  beforeEach(() => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    vi.spyOn(console, 'info').mockImplementation(() => undefined);
  });
  afterEach(() => {
    vi.restoreAllMocks();
    removeFakeShell();
  });

  it('detects the category while a new name is typed, but not while editing', async () => {
    const { view, vault } = await setup();
    view.openNewModal();
    view.onNameChange('STRIPE_WEBHOOK_SECRET');
    expect(view.formCategory()).toBe('payment');
    const record = await vault.saveSecret({ name: 'PORT', plainValue: '80', category: 'other' });
    view.openEditModal(vault.secrets().find((s) => s.id === record.id)!);
    view.onNameChange('DB_PORT');
    expect(view.formCategory()).toBe('other');
  });

  it('on a workspace without projects hides the import and asks for a project on save', async () => {
    const { view, render } = await setup();
    let page = await render();
    expect(page.querySelector('[data-testid="sync-project"]')).not.toBeNull();
    view.selectedWorkspaceId.set('empty');
    page = await render();
    expect(page.querySelector('[data-testid="sync-project"]')).toBeNull();
    view.openNewModal();
    expect(view.formScope()).toBe('project');
    expect(view.formProjectId()).toBe('');
    expect(view.formSyncCloud()).toBe(true);
    view.formName.set('A');
    view.formValue.set('b');
    await view.submitSecretForm();
    expect(view.formError()).toBe('Please select a project for this project secret.');
  });

  it('saves the value trimmed and does not re-encrypt an untouched value', async () => {
    const { view, vault, env } = await setup();
    view.openNewModal();
    view.formName.set(' TOKEN ');
    view.formValue.set('  padded value  ');
    await view.submitSecretForm();
    expect(view.showNewModal()).toBe(false);
    expect(vault.secrets()[0]).toMatchObject({ name: 'TOKEN', plainValue: 'padded value' });
    const sealedBefore = env.nativeCalls('encrypt_secret').length;
    view.openEditModal(vault.secrets()[0]);
    view.formNotes.set('rotated');
    await view.submitSecretForm();
    expect(env.nativeCalls('encrypt_secret').length).toBe(sealedBefore);
    expect(vault.secrets()[0].notes).toBe('rotated');
  });

  it('draws a long list a page at a time and starts again from the first page on a new filter', async () => {
    const { view, vault, env, render } = await setup();
    const names = Array.from({ length: CARD_PAGE * 2 + 5 }, (_, i) => `KEY_${i}`);
    env.storeFile('nodara_dev_vault_u1.bin').set(
      'secrets',
      names.map((name, i) => ({
        id: `sec_${i}`,
        name,
        encryptedValue: `env:k1:v${i}`,
        category: 'other',
        environment: 'development',
        isRevealed: false,
        createdAt: i,
        updatedAt: i,
        isCloudSynced: false,
      })),
    );
    await vault.loadSecrets();
    const cards = (page: HTMLElement) => page.querySelectorAll('[data-testid="vault-card"]').length;
    let page = await render();
    expect(cards(page)).toBe(CARD_PAGE);
    expect(page.querySelector('[data-testid="vault-more"]')?.textContent).toContain(
      `${names.length - CARD_PAGE} left`,
    );
    page.querySelector<HTMLButtonElement>('[data-testid="vault-more"] button')!.click();
    page = await render();
    expect(cards(page)).toBe(CARD_PAGE * 2);
    // A changed record keeps what is drawn; the export still takes every filtered record.
    vault.toggleReveal('sec_0');
    page = await render();
    expect(cards(page)).toBe(CARD_PAGE * 2);
    expect(view.filteredSecrets().length).toBe(names.length);
    view.showMore();
    page = await render();
    expect(cards(page)).toBe(names.length);
    expect(page.querySelector('[data-testid="vault-more"]')).toBeNull();
    view.searchQuery.set('key_');
    page = await render();
    expect(cards(page)).toBe(CARD_PAGE);
  });

  it('counts categories over all records and filters by every field', async () => {
    const { view, vault, render } = await setup();
    await vault.saveSecret({ name: 'DB_URL', plainValue: 'a', environment: 'production' });
    await vault.saveSecret({ name: 'API_KEY', plainValue: 'b', notes: 'staging key' });
    await vault.saveSecret({
      name: 'GH_TOKEN',
      plainValue: 'c',
      username: 'bot',
      projectId: 'p1',
      workspaceId: 'w1',
      workspaceName: 'w1',
      projectName: 'Api',
    });
    view.searchQuery.set('  STAGING ');
    expect(view.filteredSecrets().map((s) => s.name)).toEqual(['API_KEY']);
    view.searchQuery.set('bot');
    expect(view.filteredSecrets().map((s) => s.name)).toEqual(['GH_TOKEN']);
    view.clearFilters();
    view.selectedEnvironment.set('production');
    expect(view.filteredSecrets().map((s) => s.name)).toEqual(['DB_URL']);
    expect(view.categoryCounts()).toMatchObject({
      all: 3,
      database: 1,
      api_key: 1,
      auth: 1,
      ssh: 0,
    });
    view.clearFilters();
    view.selectedWorkspaceId.set('w1');
    const page = await render();
    expect(page.querySelectorAll('[data-testid="vault-card"]')).toHaveLength(1);
    expect(page.textContent).toMatch(/w1\s*\/\s*Api/);
  });

  it('says there is nothing to export when only undecryptable records are listed', async () => {
    const { view, vault, rotateDeviceKey, toastMessages } = await setup();
    await vault.saveSecret({ name: 'OLD', plainValue: 'x' });
    rotateDeviceKey('k2');
    await vault.loadSecrets();
    await view.exportEnv();
    expect(toastMessages()).toContain('Export Notice: No valid secrets to export.');
  });
});
