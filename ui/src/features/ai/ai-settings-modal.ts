import {
  ChangeDetectionStrategy,
  Component,
  ElementRef,
  inject,
  output,
  signal,
  viewChild,
} from '@angular/core';
import { AuthService } from '../../core/auth/auth.service';
import { NativeService } from '../../core/native/native.service';
import { ToastService } from '../../core/toast/toast.service';
import { Icon } from '../../shared';
import {
  AiKeyMode,
  AiKeyRecord,
  AiKeyVault,
  AiProvider,
  AiSettings,
  UserProfileStore,
  defaultAiSettings,
} from '../profile';

export const MODE_OPTIONS: { value: AiKeyMode; label: string }[] = [
  { value: 'priority', label: 'Priority (Always use #1, fallback to #2...)' },
  { value: 'random', label: 'Random (Shuffle active keys each time)' },
  { value: 'round-robin', label: 'Round Robin (Rotate through active keys)' },
];

export const PROVIDER_OPTIONS: { value: AiProvider; label: string; keyPage: string }[] = [
  { value: 'gemini', label: 'Gemini', keyPage: 'https://aistudio.google.com/app/apikey' },
  { value: 'openai', label: 'OpenAI', keyPage: 'https://platform.openai.com/api-keys' },
  {
    value: 'anthropic',
    label: 'Anthropic',
    keyPage: 'https://console.anthropic.com/settings/keys',
  },
  { value: 'groq', label: 'Groq', keyPage: 'https://console.groq.com/keys' },
  { value: 'ollama', label: 'Ollama', keyPage: 'https://ollama.com/download' },
];

const defaultName = (provider: AiProvider) =>
  `${provider.charAt(0).toUpperCase()}${provider.slice(1)} Key`;

/**
 * The AI provider keys: add, edit, remove, activate and order them and pick how requests are
 * spread. Key values go straight to the device's protected store and are never shown again.
 */
@Component({
  selector: 'app-ai-settings-modal',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [Icon],
  templateUrl: './ai-settings-modal.html',
  styleUrl: './ai-settings-modal.css',
})
export class AiSettingsModalComponent {
  private readonly profile = inject(UserProfileStore);
  private readonly vault = inject(AiKeyVault);
  private readonly auth = inject(AuthService);
  private readonly native = inject(NativeService);
  private readonly toasts = inject(ToastService);

  readonly closed = output();
  private readonly valueInput = viewChild<ElementRef<HTMLInputElement>>('valueInput');

  protected readonly modes = MODE_OPTIONS;
  protected readonly providers = PROVIDER_OPTIONS;

  readonly settings = signal<AiSettings>(defaultAiSettings());
  readonly formProvider = signal<AiProvider>('gemini');
  readonly formName = signal('');
  readonly formValue = signal('');
  readonly editingId = signal<string | null>(null);
  readonly saving = signal(false);

  constructor() {
    void this.loadState();
  }

  async loadState(): Promise<void> {
    await this.profile.awaitHydration();
    this.settings.set(this.profile.profile().aiSettings ?? defaultAiSettings());
  }

  protected value(event: Event): string {
    return (event.target as HTMLInputElement | HTMLSelectElement).value;
  }

  protected providerLabel(provider: AiProvider): string {
    return PROVIDER_OPTIONS.find((p) => p.value === provider)?.label ?? provider;
  }

  protected keyOf(id: string): AiKeyRecord | undefined {
    return this.settings().apiKeys.find((k) => k.id === id);
  }

  protected isActive(id: string): boolean {
    return this.settings().activeKeyIds.includes(id);
  }

  setMode(mode: AiKeyMode): void {
    this.saveToStore({ ...this.settings(), activeKeyMode: mode });
  }

  async saveKey(): Promise<void> {
    const provider = this.formProvider();
    const value = this.formValue().trim();
    const editing = this.editingId();
    const userId = this.auth.currentUser()?.id;
    if (!userId || this.saving()) return;
    // An edit may leave the value empty to keep the stored one; a new key needs one (but Ollama).
    if (provider !== 'ollama' && !value && !editing) return;
    const name = this.formName().trim() || defaultName(provider);
    const settings = this.settings();
    const id = editing ?? this.newKeyId(settings);
    this.saving.set(true);
    try {
      if (value) {
        const kept = await this.vault.set(userId, id, value);
        if (!kept) {
          this.toasts.showInfo(
            'AI Key',
            'The system keyring is unavailable: this key is kept until the app closes.',
          );
        }
      } else if (provider === 'ollama') {
        await this.vault.delete(userId, id).catch(() => undefined);
      }
    } catch (e) {
      this.toasts.showError('AI Key', 'The key could not be stored on this device.');
      console.error('[AiSettings] key not stored', e instanceof Error ? e.message : String(e));
      return;
    } finally {
      this.saving.set(false);
    }
    const record: AiKeyRecord = { id, name, provider };
    if (editing) {
      this.saveToStore({
        ...settings,
        apiKeys: settings.apiKeys.map((k) => (k.id === editing ? record : k)),
      });
    } else {
      const apiKeys = [...settings.apiKeys, record];
      this.saveToStore({
        ...settings,
        apiKeys,
        activeKeyIds: apiKeys.length === 1 ? [id] : settings.activeKeyIds,
      });
    }
    this.resetForm();
  }

  startEdit(key: AiKeyRecord): void {
    this.editingId.set(key.id);
    this.formProvider.set(key.provider);
    this.formName.set(key.name);
    // The stored value is never shown: an empty field keeps it.
    this.formValue.set('');
  }

  cancelEdit(): void {
    this.resetForm();
  }

  async removeKey(id: string): Promise<void> {
    const settings = this.settings();
    this.saveToStore({
      ...settings,
      apiKeys: settings.apiKeys.filter((k) => k.id !== id),
      activeKeyIds: settings.activeKeyIds.filter((k) => k !== id),
    });
    if (this.editingId() === id) this.resetForm();
    const userId = this.auth.currentUser()?.id;
    if (userId) {
      await this.vault
        .delete(userId, id)
        .catch((e) =>
          console.error(
            '[AiSettings] key not removed from the keyring',
            e instanceof Error ? e.message : String(e),
          ),
        );
    }
  }

  toggleActiveKey(id: string): void {
    const settings = this.settings();
    const active = settings.activeKeyIds.includes(id)
      ? settings.activeKeyIds.filter((k) => k !== id)
      : [...settings.activeKeyIds, id];
    this.saveToStore({ ...settings, activeKeyIds: active });
  }

  moveKeyPriority(id: string, direction: 'up' | 'down'): void {
    const settings = this.settings();
    const ids = [...settings.activeKeyIds];
    const at = ids.indexOf(id);
    const to = direction === 'up' ? at - 1 : at + 1;
    if (at < 0 || to < 0 || to >= ids.length) return;
    [ids[at], ids[to]] = [ids[to], ids[at]];
    this.saveToStore({ ...settings, activeKeyIds: ids });
  }

  async openKeyPage(provider: AiProvider): Promise<void> {
    const url = PROVIDER_OPTIONS.find((p) => p.value === provider)!.keyPage;
    try {
      await this.native.openInBrowser(url);
    } catch {
      window.open(url, '_blank');
    }
  }

  done(): void {
    this.closed.emit();
  }

  /** "key-" and the time in milliseconds; a key made in the same millisecond takes the next one. */
  private newKeyId(settings: AiSettings): string {
    const taken = new Set(settings.apiKeys.map((k) => k.id));
    let ms = Date.now();
    while (taken.has(`key-${ms}`)) ms++;
    return `key-${ms}`;
  }

  private saveToStore(settings: AiSettings): void {
    this.settings.set(settings);
    this.profile.updateAiSettings(settings);
  }

  private resetForm(): void {
    this.editingId.set(null);
    this.formName.set('');
    this.formValue.set('');
    // The typed secret must leave the page, whatever the field's binding last rendered.
    const input = this.valueInput()?.nativeElement;
    if (input) input.value = '';
  }
}
