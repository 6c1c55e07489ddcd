import { Injectable, inject } from '@angular/core';
import { errorText } from '../../../core/native/invoke-native';
import { nodaraShell } from '../../../core/native/nodara-shell';
import { ApiRequest, ApiResponse } from '../core/api-request.model';
import { prepareRequest } from '../core/request-building';
import { classifyBody } from '../core/response-body';
import { decodeUtf8 } from '../core/utf8';
import { ApiEnvironmentService } from './environment.service';
import { PendingCurlImport } from './pending-curl-import';
import { CANCELLED, NativeSendError, RawAnswer, sendFetch, sendNative } from './transport';

const TAG = '[ApiClientService]';

/** Bodies from this size on are kept as bytes and made text only when something reads it. */
export const LARGE_BODY_BYTES = 512 * 1024;

function headerMap(pairs: readonly [string, string][]): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [k, v] of pairs) {
    const key = k.toLowerCase();
    out[key] = key in out ? `${out[key]}, ${v}` : v;
  }
  return out;
}

/**
 * Sends what the user built. Inside the desktop shell the host sends it natively (any http or
 * https address, timing phases, cancel mid-transfer); the browser's fetch is used outside the
 * shell, and inside it only when the host refused the request before anything went out, so a
 * request that may have reached the server is never sent twice.
 */
@Injectable({ providedIn: 'root' })
export class ApiClientService {
  private readonly environments = inject(ApiEnvironmentService);
  private readonly slot = inject(PendingCurlImport);
  private controller: AbortController | null = null;

  readonly pendingCurlImport = this.slot.value.asReadonly();

  setPendingCurlImport(text: string): void {
    this.slot.set(text);
  }

  clearPendingCurlImport(): void {
    this.slot.clear();
  }

  cancelRequest(): void {
    this.controller?.abort();
  }

  /** Resolves to the response (a 4xx/5xx status included); rejects on a transport failure. */
  async sendRequest(request: ApiRequest): Promise<ApiResponse> {
    const controller = new AbortController();
    this.controller = controller;
    const started = performance.now();
    try {
      const prepared = prepareRequest(request, (t) => this.environments.resolveVariables(t));
      if (!prepared.url) throw new Error('Enter a URL to send the request.');
      let answer: RawAnswer | null = null;
      if (nodaraShell()) {
        try {
          answer = await sendNative(prepared, controller.signal);
        } catch (e) {
          if (!(e instanceof NativeSendError) || !e.notSent || controller.signal.aborted) throw e;
          console.warn(`${TAG} Native send refused, using fetch:`, e.message);
        }
      }
      answer ??= await sendFetch(prepared, controller.signal);
      // Reading the body is not part of the time.
      return this.toResponse(answer, Math.max(0, Math.round(answer.headersAt - started)));
    } catch (e) {
      if (controller.signal.aborted) throw new Error(CANCELLED, { cause: e });
      throw e instanceof Error ? e : new Error(errorText(e));
    } finally {
      if (this.controller === controller) this.controller = null;
    }
  }

  private toResponse(answer: RawAnswer, time: number): ApiResponse {
    const headers = headerMap(answer.headers);
    const chunks = answer.chunks;
    let text: string | null = null;
    return {
      status: answer.status,
      statusText: answer.statusText,
      headers,
      // Made the first time it is read: decoding tens of megabytes holds the page's thread for a
      // good part of a second, and the viewer formats a large body from its bytes in a worker,
      // so only a reader of the text itself (a copy of the raw body) pays for it, once.
      get body() {
        return (text ??= decodeUtf8(chunks));
      },
      bodyBytes: answer.size >= LARGE_BODY_BYTES ? chunks : undefined,
      bodyType: classifyBody(headers['content-type']),
      size: answer.size,
      time,
      timestamp: new Date().toISOString(),
      timings: answer.timings,
      truncated: answer.truncated || undefined,
    };
  }
}
