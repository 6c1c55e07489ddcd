import { provideHttpClientTesting } from '@angular/common/http/testing';
import { TestBed } from '@angular/core/testing';
import { BUILD_SETTINGS } from '../../environments/build-settings';
import { environment as testSettings } from '../../environments/environment.testing';
import { AuthService } from '../../core/auth/auth.service';
import { httpProviders } from '../../core/http/http-providers';
import { FakeShell, installFakeShell, removeFakeShell } from '../../testing/fake-shell';
import { UserProfileStore } from '../profile';
import { AiSettingsModalComponent } from './ai-settings-modal';

const b64url = (o: unknown) => btoa(JSON.stringify(o)).replace(/=+$/, '');
const TOKEN = `${b64url({ alg: 'HS256' })}.${b64url({ sub: 'u1' })}.sig`;

describe('AiSettingsModalComponent', () => {
  let shell: FakeShell;
  beforeEach(() => {
    localStorage.clear();
    shell = installFakeShell();
  });
  afterEach(() => {
    removeFakeShell();
    vi.restoreAllMocks();
  });

  async function open() {
    TestBed.configureTestingModule({
      providers: [
        { provide: BUILD_SETTINGS, useValue: testSettings },
        ...httpProviders,
        provideHttpClientTesting(),
      ],
    });
    await TestBed.inject(AuthService).handleOAuthCallback(TOKEN);
    const fixture = TestBed.createComponent(AiSettingsModalComponent);
    const modal = fixture.componentInstance;
    await modal.loadState();
    const add = async (provider: string, value: string, name = '') => {
      modal.formProvider.set(provider as never);
      modal.formName.set(name);
      modal.formValue.set(value);
      await modal.saveKey();
    };
    return { fixture, modal, add, profile: TestBed.inject(UserProfileStore) };
  }

  it('adds keys: the only key becomes active, names default by provider, values go to the keyring only', async () => {
    const { modal, add, profile } = await open();
    await add('gemini', '  AIza-first  ');
    await add('openai', '', 'Nope');
    await add('ollama', '');
    const keys = modal.settings().apiKeys;
    expect(keys.map((k) => [k.name, k.provider])).toEqual([
      ['Gemini Key', 'gemini'],
      ['Ollama Key', 'ollama'],
    ]);
    expect(modal.settings().activeKeyIds).toEqual([keys[0].id]);
    expect(shell.credentials.get(`nodara_ai_key_u1_${keys[0].id}`)).toBe('AIza-first');
    expect(profile.profile().aiSettings).toEqual(modal.settings());
    await new Promise((r) => setTimeout(r, 0));
    const written =
      JSON.stringify([...shell.stores.values()].map((m) => [...m])) +
      JSON.stringify({ ...localStorage });
    expect(written).not.toContain('AIza-first');
  });

  it('orders, toggles, edits and removes keys', async () => {
    const { modal, add } = await open();
    vi.spyOn(Date, 'now').mockReturnValue(1700000000000);
    // Three keys within one millisecond still get distinct ids.
    for (const p of ['gemini', 'groq', 'openai']) await add(p, `v-${p}`);
    const [a, b, c] = modal.settings().apiKeys.map((k) => k.id);
    expect([a, b, c]).toEqual(['key-1700000000000', 'key-1700000000001', 'key-1700000000002']);
    expect(shell.credentials.get(`nodara_ai_key_u1_${a}`)).toBe('v-gemini');
    modal.toggleActiveKey(b);
    modal.toggleActiveKey(c);
    expect(modal.settings().activeKeyIds).toEqual([a, b, c]);
    modal.moveKeyPriority(c, 'up');
    modal.moveKeyPriority(a, 'up');
    modal.moveKeyPriority(b, 'down');
    expect(modal.settings().activeKeyIds).toEqual([a, c, b]);

    // An edit with an empty value keeps the stored value.
    modal.startEdit(modal.settings().apiKeys[1]);
    expect(modal.formValue()).toBe('');
    modal.formName.set('Fast');
    await modal.saveKey();
    expect(modal.settings().apiKeys[1]).toEqual({ id: b, name: 'Fast', provider: 'groq' });
    expect(shell.credentials.get(`nodara_ai_key_u1_${b}`)).toBe('v-groq');

    modal.startEdit(modal.settings().apiKeys[2]);
    await modal.removeKey(c);
    expect(modal.editingId()).toBeNull();
    expect(modal.settings().activeKeyIds).toEqual([a, b]);
    expect(shell.credentials.has(`nodara_ai_key_u1_${c}`)).toBe(false);

    modal.setMode('round-robin');
    expect(modal.settings().activeKeyMode).toBe('round-robin');
  });

  it('clears the typed value from the field once the key is saved', async () => {
    const { fixture, modal } = await open();
    await fixture.whenStable();
    const input = (fixture.nativeElement as HTMLElement).querySelector<HTMLInputElement>(
      '[data-testid=ai-key-value]',
    )!;
    input.value = 'AIza-typed';
    input.dispatchEvent(new Event('input'));
    await modal.saveKey();
    await fixture.whenStable();
    expect(input.value).toBe('');
  });

  it('shows the privacy note and the three modes', async () => {
    const { fixture } = await open();
    await fixture.whenStable();
    const el = fixture.nativeElement as HTMLElement;
    expect(el.querySelector('h2')!.textContent).toContain('AI Integrations');
    expect(el.textContent).toContain('Local Storage Only:');
    expect(
      [...el.querySelectorAll('[data-testid=ai-mode] option')].map((o) => o.textContent!.trim()),
    ).toEqual([
      'Priority (Always use #1, fallback to #2...)',
      'Random (Shuffle active keys each time)',
      'Round Robin (Rotate through active keys)',
    ]);
  });
});
