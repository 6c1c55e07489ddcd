import {
  ChangeDetectionStrategy,
  Component,
  DestroyRef,
  ViewEncapsulation,
  computed,
  effect,
  inject,
  input,
  signal,
  untracked,
} from '@angular/core';
import { PlatformService } from '../../core/native/platform.service';
import { ToastService } from '../../core/toast/toast.service';
import { NavigationService, shortcutDisplay } from '../shell';
import {
  ApiRequest,
  ApiResponse,
  DRAFT_NAME,
  cloneRequest,
  draftRequest,
  requestKey,
} from './core/api-request.model';
import { CurlParseError, mergeCurlImport, parseCurl } from './core/curl';
import { ResponseMemory } from './core/response-history';
import { ApiCollectionSidebar } from './components/collection-sidebar';
import { ApiEnvironmentBar } from './components/environment-bar';
import { PromptModal, PromptResult } from './components/prompt-modal';
import { ApiRequestBuilder } from './components/request-builder';
import { ApiResponseViewer } from './components/response-viewer';
import { ApiClientService } from './services/api-client.service';
import { ApiCollectionStore } from './services/api-collection.store';
import { ApiHistoryStore } from './services/history.store';

const SAVE_ACTION = 'api-client.save-request';
const MIN_PANE = 150;

function pressedShortcut(e: KeyboardEvent): string | null {
  if (!e.key || ['Control', 'Meta', 'Alt', 'Shift', 'AltGraph', 'OS'].includes(e.key)) return null;
  const parts: string[] = [];
  if (e.ctrlKey || e.metaKey) parts.push('Control');
  if (e.altKey) parts.push('Alt');
  if (e.shiftKey) parts.push('Shift');
  parts.push(e.key.toLowerCase());
  return parts.join('.');
}

function isTextField(target: EventTarget | null): boolean {
  const el = target as HTMLElement | null;
  return !!el && (el.tagName === 'INPUT' || el.tagName === 'TEXTAREA' || el.isContentEditable);
}

function failureText(e: unknown): string {
  if (e instanceof Error) return e.message;
  if (typeof e === 'string') return e;
  return JSON.stringify(e);
}

/** The API Explorer: environment bar, collections and history, request builder, response. */
@Component({
  selector: 'app-api-client-view',
  changeDetection: ChangeDetectionStrategy.OnPush,
  encapsulation: ViewEncapsulation.None,
  imports: [
    ApiEnvironmentBar,
    ApiCollectionSidebar,
    ApiRequestBuilder,
    ApiResponseViewer,
    PromptModal,
  ],
  templateUrl: './api-client-view.html',
  styleUrl: './api-client-view.css',
})
export class ApiClientView {
  private readonly client = inject(ApiClientService);
  private readonly collections = inject(ApiCollectionStore);
  private readonly history = inject(ApiHistoryStore);
  private readonly toasts = inject(ToastService);
  private readonly navigation = inject(NavigationService);
  private readonly platform = inject(PlatformService);

  /** Preselects the sidebar's project filter. */
  readonly projectId = input('');

  protected readonly activeRequest = signal<ApiRequest>(draftRequest());
  protected readonly response = signal<ApiResponse | null>(null);
  protected readonly isLoading = signal(false);
  protected readonly isResponseMaximized = signal(false);
  protected readonly builderHeight = signal(350);
  protected readonly importing = signal(false);
  protected readonly savingAs = signal<ApiRequest | null>(null);
  protected readonly memory = new ResponseMemory();
  /** Bumped whenever the response memory changes, so the undo control follows it. */
  private readonly memoryVersion = signal(0);

  private readonly saveShortcut = computed(
    () => this.navigation.actions().find((a) => a.id === SAVE_ACTION)?.shortcut ?? '',
  );
  protected readonly saveBadge = computed(() =>
    this.saveShortcut() ? shortcutDisplay(this.saveShortcut()) : 'Ctrl S',
  );
  protected readonly canUndo = computed(() => {
    this.memoryVersion();
    return this.memory.canUndo(requestKey(this.activeRequest()), this.response());
  });
  protected readonly collectionOptions = computed(() =>
    this.collections.collections().map((c) => ({ label: c.name, value: c.id })),
  );
  protected readonly saveAsName = computed(() => {
    const r = this.savingAs();
    return !r || r.name === DRAFT_NAME ? '' : `${r.name} (Copy)`;
  });

  constructor() {
    const onKey = (e: KeyboardEvent) => this.onKeyDown(e);
    document.addEventListener('keydown', onKey);
    inject(DestroyRef).onDestroy(() => {
      document.removeEventListener('keydown', onKey);
      this.client.cancelRequest();
    });
    // A command handed over from outside (the import link) fills the builder once.
    effect(() => {
      const pending = this.client.pendingCurlImport();
      if (pending === null) return;
      untracked(() => {
        this.client.clearPendingCurlImport();
        try {
          this.activeRequest.set(mergeCurlImport(this.activeRequest(), parseCurl(pending)));
        } catch {
          console.warn('[ApiClientView] Dropped a handed-over text that is not a cURL command');
        }
      });
    });
  }

  protected onRequestChange(request: ApiRequest): void {
    this.activeRequest.set(request);
  }

  protected async onSendRequest(request: ApiRequest): Promise<void> {
    if (!request.url || this.isLoading()) return;
    const key = requestKey(request);
    const shown = this.response();
    if (shown) this.memory.push(key, shown);
    this.isLoading.set(true);
    this.response.set(null);
    this.memoryVersion.update((v) => v + 1);
    this.history.addHistory(request);
    try {
      const response = await this.client.sendRequest(request);
      this.response.set(response);
      this.memory.remember(key, response);
    } catch (e) {
      this.toasts.showError('Request Failed', failureText(e));
    } finally {
      this.isLoading.set(false);
      this.memoryVersion.update((v) => v + 1);
    }
  }

  protected onCancel(): void {
    this.client.cancelRequest();
  }

  protected onUndoResponse(): void {
    const step = this.memory.undo(requestKey(this.activeRequest()), this.response());
    if (!step) return;
    this.response.set(step.response);
    this.memoryVersion.update((v) => v + 1);
    this.toasts.showSuccess(
      'Response Restored',
      step.fromHistory ? 'Restored previous response from history.' : 'Restored previous response.',
    );
  }

  protected onSelectRequest(request: ApiRequest): void {
    this.activeRequest.set(cloneRequest(request));
    this.response.set(this.memory.cached(requestKey(request)));
    this.memoryVersion.update((v) => v + 1);
  }

  /** Updates the saved request it is; anything else (a draft, a history copy) is saved as new. */
  protected async onSave(request: ApiRequest): Promise<void> {
    if (request.id && request.collectionId && this.collections.updateRequest(request.id, request)) {
      await this.collections.flushWrites();
      this.toasts.showSuccess('Request Saved', `"${request.name}" saved successfully.`);
      return;
    }
    this.savingAs.set(request);
  }

  protected async onSaveAsConfirm(result: PromptResult): Promise<void> {
    const request = this.savingAs();
    if (!request) return;
    const collectionId = result.selectValue ?? '';
    if (!collectionId) {
      this.toasts.showError('Save Failed', 'You must select a collection to save the request.');
      return;
    }
    const name = result.value.trim();
    if (!name) return;
    const copy: ApiRequest = {
      ...cloneRequest(request),
      id: crypto.randomUUID(),
      name,
      collectionId,
    };
    delete copy.order;
    if (!this.collections.addRequest(collectionId, copy)) {
      this.toasts.showError('Save Failed', 'The chosen collection no longer exists.');
      return;
    }
    this.savingAs.set(null);
    await this.collections.flushWrites();
    this.activeRequest.set(copy);
    this.toasts.showSuccess('Request Saved', `"${name}" saved to collection.`);
  }

  protected onImportConfirm(result: PromptResult): void {
    this.importing.set(false);
    const text = result.value.trim();
    if (!text) return;
    try {
      this.activeRequest.set(mergeCurlImport(this.activeRequest(), parseCurl(text)));
      this.toasts.showSuccess('cURL Imported', 'Request populated from cURL.');
    } catch (e) {
      const reason = e instanceof CurlParseError ? `\n${e.message}` : '';
      this.toasts.showError('Import Failed', `Could not parse a valid cURL command.${reason}`);
    }
  }

  protected startResize(event: PointerEvent): void {
    event.preventDefault();
    const startY = event.clientY;
    const startHeight = this.builderHeight();
    const move = (e: PointerEvent) => {
      const max = Math.max(MIN_PANE, window.innerHeight - MIN_PANE);
      this.builderHeight.set(Math.min(max, Math.max(MIN_PANE, startHeight + e.clientY - startY)));
    };
    const up = () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
  }

  private onKeyDown(e: KeyboardEvent): void {
    if (this.importing() || this.savingAs()) return;
    const pressed = pressedShortcut(e);
    if (!pressed) return;
    if (!this.platform.isMobile() && this.saveShortcut().toLowerCase() === pressed.toLowerCase()) {
      e.preventDefault();
      e.stopPropagation();
      void this.onSave(this.activeRequest());
      return;
    }
    const undo =
      (e.ctrlKey || e.metaKey) && !e.shiftKey && !e.altKey && e.key.toLowerCase() === 'z';
    if (undo && !isTextField(e.target) && this.canUndo()) {
      e.preventDefault();
      this.onUndoResponse();
    }
  }
}
