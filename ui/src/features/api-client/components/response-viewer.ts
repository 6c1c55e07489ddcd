import { DataSource } from '@angular/cdk/collections';
import { ScrollingModule } from '@angular/cdk/scrolling';
import {
  ChangeDetectionStrategy,
  Component,
  ViewEncapsulation,
  computed,
  effect,
  inject,
  input,
  output,
  signal,
} from '@angular/core';
import { Observable, of } from 'rxjs';
import { ToastService } from '../../../core/toast/toast.service';
import { ApiResponse } from '../core/api-request.model';
import { BodyRows, formatRowsAsync, rowText, rowsText } from '../core/body-lines';
import { Token, formatSize, statusClass, tokenizeLine } from '../core/response-body';

type Mode = 'pretty' | 'raw';

/**
 * The body's rows for the virtual list, straight from their start offsets: the list reads only
 * the count and the slice in sight, so a body of millions of rows needs no array of millions of
 * indexes (building and copying one held the page for a noticeable moment). Each item is its
 * row's start offset, unique, so it also serves as the row's identity.
 */
class RowStartsSource extends DataSource<number> {
  constructor(private readonly starts: Uint32Array | undefined) {
    super();
  }

  connect(): Observable<readonly number[]> {
    // A typed array has everything the list uses of an array: length, slice and iteration.
    return of((this.starts ?? new Uint32Array(0)) as unknown as readonly number[]);
  }

  disconnect(): void {
    // Nothing to release: the offsets belong to the shown rows.
  }
}

/** Status, time, size and body of the shown response; the body is text, never rendered. */
@Component({
  selector: 'app-api-response-viewer',
  changeDetection: ChangeDetectionStrategy.OnPush,
  // Shares the API Explorer's look: its rules are scoped by their own class names.
  encapsulation: ViewEncapsulation.None,
  imports: [ScrollingModule],
  templateUrl: './response-viewer.html',
  styleUrl: './response-viewer.css',
})
export class ApiResponseViewer {
  private readonly toasts = inject(ToastService);

  readonly response = input<ApiResponse | null>(null);
  readonly isLoading = input(false);
  readonly isMaximized = input(false);
  readonly canUndoResponse = input(false);

  readonly toggleMaximize = output<void>();
  readonly undoResponse = output<void>();
  /** Stops the request in flight. */
  readonly cancelRequest = output<void>();

  protected readonly mode = signal<Mode>('pretty');
  protected readonly rows = signal<BodyRows | null>(null);
  protected readonly formatting = signal(false);
  protected readonly rowSource = computed(() => new RowStartsSource(this.rows()?.starts));
  protected readonly statusClass = computed(() => statusClass(this.response()?.status ?? 0));
  protected readonly size = computed(() => formatSize(this.response()?.size ?? 0));
  protected readonly phases = computed(() => {
    const t = this.response()?.timings;
    if (!t) return null;
    const ms = (n: number) => `${Math.round(n)} ms`;
    return [
      ['DNS', ms(t.dnsMs)],
      ['Connect', ms(t.connectMs)],
      ['TLS', ms(t.tlsMs)],
      ['First byte', ms(t.firstByteMs)],
      ['Download', ms(t.downloadMs)],
    ] as const;
  });
  private readonly colouring = computed<'json' | 'markup' | 'plain'>(() => {
    const rows = this.rows();
    const type = this.response()?.bodyType;
    if (this.mode() === 'raw' || !rows) return 'plain';
    if (rows.pretty) return 'json';
    return type === 'xml' || type === 'html' ? 'markup' : 'plain';
  });
  private formatRun = 0;

  constructor() {
    effect(() => {
      const response = this.response();
      const pretty = this.mode() === 'pretty';
      const run = ++this.formatRun;
      this.rows.set(null);
      if (!response) return;
      this.formatting.set(true);
      void formatRowsAsync(response, pretty).then((rows) => {
        if (run !== this.formatRun) return;
        this.rows.set(rows);
        this.formatting.set(false);
      });
    });
  }

  protected row(i: number): Token[] {
    const rows = this.rows();
    return rows ? tokenizeLine(rowText(rows, i), this.colouring()) : [];
  }

  protected async copy(): Promise<void> {
    const response = this.response();
    if (!response) return;
    // What is shown is what is copied; the rows hold it already (a large body's text is never
    // made on the page's thread otherwise).
    const rows = this.rows();
    const text = rows ? rowsText(rows) : response.body;
    try {
      await navigator.clipboard.writeText(text);
      this.toasts.showSuccess('Copied', 'Response body copied to clipboard');
    } catch {
      this.toasts.showError('Error', 'Failed to copy to clipboard');
    }
  }
}
