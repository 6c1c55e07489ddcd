import {
  ChangeDetectionStrategy,
  Component,
  ViewEncapsulation,
  ElementRef,
  computed,
  inject,
  input,
  linkedSignal,
  output,
  signal,
  viewChild,
} from '@angular/core';
import { ToastService } from '../../../core/toast/toast.service';
import {
  ApiRequest,
  BodyType,
  DRAFT_NAME,
  HTTP_METHODS,
  KeyValuePair,
} from '../core/api-request.model';
import { toCurl } from '../core/curl';
import { highlightPlaceholders } from '../core/placeholders';
import { formatBulkPairs, parseBulkPairs } from '../core/request-building';
import { ApiCollectionStore } from '../services/api-collection.store';
import { ApiEnvironmentService } from '../services/environment.service';
import { methodClass } from './method-class';

type Tab = 'params' | 'auth' | 'headers' | 'body';

const BODY_TYPES: { value: BodyType; label: string }[] = [
  { value: 'none', label: 'None' },
  { value: 'json', label: 'JSON' },
  { value: 'xml', label: 'XML (SOAP)' },
  { value: 'raw', label: 'Raw' },
];

/** Method, URL, parameters, headers and body of one request; every edit goes out whole. */
@Component({
  selector: 'app-api-request-builder',
  changeDetection: ChangeDetectionStrategy.OnPush,
  // Shares the API Explorer's look: its rules are scoped by their own class names.
  encapsulation: ViewEncapsulation.None,
  templateUrl: './request-builder.html',
  styleUrl: './request-builder.css',
})
export class ApiRequestBuilder {
  private readonly environments = inject(ApiEnvironmentService);
  private readonly collections = inject(ApiCollectionStore);
  private readonly toasts = inject(ToastService);

  readonly request = input.required<ApiRequest>();
  readonly isLoading = input(false);
  readonly saveShortcutBadge = input('Ctrl S');

  readonly send = output<ApiRequest>();
  readonly save = output<ApiRequest>();
  readonly saveAs = output<ApiRequest>();
  readonly requestChange = output<ApiRequest>();
  readonly importCurl = output<void>();

  protected readonly methods = HTTP_METHODS;
  protected readonly bodyTypes = BODY_TYPES;
  protected readonly tab = signal<Tab>('body');
  protected readonly urlPlaceholder = 'Enter request URL (e.g. {{baseUrl}}/api/users)';
  private readonly highlightLayer = viewChild<ElementRef<HTMLElement>>('highlight');

  /** The last request this builder emitted: its own edits must not reset the text areas. */
  private lastEmitted: ApiRequest | null = null;

  protected readonly displayName = computed(() => this.request().name || DRAFT_NAME);
  protected readonly collectionName = computed(() => {
    const r = this.request();
    return r.id && r.collectionId ? (this.collections.get(r.collectionId)?.name ?? null) : null;
  });
  protected readonly methodClass = computed(() => methodClass(this.request().method));
  protected readonly urlSegments = computed(() =>
    highlightPlaceholders(
      this.request().url,
      this.environments.activeEnvironment()?.variables ?? null,
    ),
  );
  protected readonly headerText = linkedSignal<ApiRequest, string>({
    source: this.request,
    computation: (req, previous) =>
      previous && req === this.lastEmitted ? previous.value : formatBulkPairs(req.headers),
  });
  protected readonly paramText = linkedSignal<ApiRequest, string>({
    source: this.request,
    computation: (req, previous) =>
      previous && req === this.lastEmitted ? previous.value : formatBulkPairs(req.queryParams),
  });

  protected change(patch: Partial<ApiRequest>): void {
    const next = { ...this.request(), ...patch };
    this.lastEmitted = next;
    this.requestChange.emit(next);
  }

  protected onUrl(el: HTMLInputElement): void {
    this.change({ url: el.value });
    this.syncScroll(el);
  }

  protected syncScroll(el: HTMLInputElement): void {
    const layer = this.highlightLayer()?.nativeElement;
    if (layer) layer.scrollLeft = el.scrollLeft;
  }

  protected onUrlEnter(): void {
    if (!this.request().url || this.isLoading()) return;
    this.send.emit(this.request());
  }

  protected onBulk(kind: 'headers' | 'queryParams', text: string): void {
    (kind === 'headers' ? this.headerText : this.paramText).set(text);
    const pairs: KeyValuePair[] = parseBulkPairs(text);
    this.change(kind === 'headers' ? { headers: pairs } : { queryParams: pairs });
  }

  protected setBodyType(type: string): void {
    this.change({ body: { ...this.request().body, type: type as BodyType } });
  }

  protected setBodyContent(content: string): void {
    this.change({ body: { ...this.request().body, content } });
  }

  protected async copyCurl(): Promise<void> {
    try {
      await navigator.clipboard.writeText(toCurl(this.request()));
      this.toasts.showSuccess('Copied to Clipboard', 'The cURL command has been copied.');
    } catch {
      this.toasts.showError('Copy Failed', 'Could not copy to clipboard.');
    }
  }
}
