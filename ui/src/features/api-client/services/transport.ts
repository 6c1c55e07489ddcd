import { callPlugin, errorText } from '../../../core/native/invoke-native';
import { MAX_BODY_BYTES, TimingPhases } from '../core/api-request.model';
import { base64ToBytes } from '../core/base64';
import { SLICE_BYTES, yieldToPage } from '../core/utf8';
import { PreparedRequest } from '../core/request-building';

/** What either transport hands back, before the body is decoded and classified. */
export interface RawAnswer {
  status: number;
  statusText: string;
  headers: [string, string][];
  /** The body's bytes as they arrived, and their count. */
  chunks: Uint8Array[];
  size: number;
  truncated: boolean;
  /** The page clock (`performance.now()`) when status and headers were there. */
  headersAt: number;
  timings?: TimingPhases;
}

/** A failure of the native transport, and whether the request may have reached the server. */
export class NativeSendError extends Error {
  constructor(
    message: string,
    readonly notSent: boolean,
  ) {
    super(message);
  }
}

export const CANCELLED = 'Request cancelled';

interface NativeReply {
  status: number;
  status_text: string;
  headers: [string, string][];
  /** The body in base64, for small bodies; a large one waits at `body_url` instead. */
  body?: string;
  /** An address on the app's own scheme holding the body's bytes until they are read. */
  body_url?: string;
  body_bytes: number;
  truncated: boolean;
  timings?: Record<string, number>;
}

/** How much of a large body one read takes. */
export const BODY_PIECE_BYTES = SLICE_BYTES;

/**
 * `size` bytes read a piece at a time by `piece(start, end)`, with the page's thread let go
 * between pieces.
 */
async function readInPieces(
  size: number,
  piece: (start: number, end: number) => Promise<ArrayBuffer>,
): Promise<Uint8Array[]> {
  const chunks: Uint8Array[] = [];
  for (let at = 0; at < size; at += BODY_PIECE_BYTES) {
    if (at > 0) await yieldToPage();
    chunks.push(new Uint8Array(await piece(at, Math.min(size, at + BODY_PIECE_BYTES))));
  }
  return chunks;
}

/**
 * The bytes of a native answer's body. A large body does not travel inside the answer (parsing
 * tens of megabytes of base64 at once froze the page): the host keeps it at an address of the
 * app's own scheme, read here a megabyte at a time with the page's thread let go in between
 * (the web view hands a scheme's answer over in small blocks, and tens of megabytes of them at
 * once kept the page from drawing or answering for a fifth of a second).
 */
async function nativeBody(reply: NativeReply, signal: AbortSignal): Promise<BodyChunks> {
  if (reply.body_url === undefined) {
    const bytes = base64ToBytes(reply.body ?? '');
    return { chunks: [bytes], size: bytes.length, truncated: false };
  }
  const url = reply.body_url;
  const chunks = await readInPieces(reply.body_bytes, async (start, end) => {
    let piece: Response;
    try {
      piece = await fetch(url, { signal, headers: { Range: `bytes=${start}-${end - 1}` } });
    } catch (e) {
      if (signal.aborted) throw e;
      throw new Error(`the response body could not be read: ${errorText(e)}`, { cause: e });
    }
    if (piece.status !== 206) {
      throw new Error(`the response body could not be read (${piece.status})`);
    }
    return piece.arrayBuffer();
  });
  return { chunks, size: reply.body_bytes, truncated: false };
}

interface BodyChunks {
  chunks: Uint8Array[];
  size: number;
  truncated: boolean;
}

/**
 * Reads a body, at most the size limit of it (the cut is flagged). A body of known length within
 * the limit is taken whole as a Blob and then a megabyte at a time: Chromium hands a streamed body
 * to the page in tasks that held its thread for up to 150 ms at 20 MB, and taking a Blob's pieces
 * stays under 30. Other bodies are read as they arrive, and the page's thread is given back after
 * every megabyte (a body already buffered is otherwise handed over without it ever being let go).
 */
async function readChunks(response: Response): Promise<BodyChunks> {
  const length = Number(response.headers.get('content-length') ?? NaN);
  const encoded = (response.headers.get('content-encoding') ?? 'identity') !== 'identity';
  if (Number.isInteger(length) && length <= MAX_BODY_BYTES && !encoded) {
    return readWhole(await response.blob());
  }
  const chunks: Uint8Array[] = [];
  let size = 0;
  let truncated = false;
  let sinceYield = 0;
  const reader = response.body?.getReader();
  while (reader) {
    if (sinceYield >= SLICE_BYTES) {
      sinceYield = 0;
      await yieldToPage();
    }
    const { done, value } = await reader.read();
    if (done) break;
    sinceYield += value.length;
    const room = MAX_BODY_BYTES - size;
    if (value.length > room) {
      chunks.push(value.subarray(0, room));
      size += room;
      truncated = true;
      await reader.cancel();
      break;
    }
    chunks.push(value);
    size += value.length;
  }
  return { chunks, size, truncated };
}

async function readWhole(blob: Blob): Promise<BodyChunks> {
  const size = Math.min(blob.size, MAX_BODY_BYTES);
  const chunks = await readInPieces(size, (start, end) => blob.slice(start, end).arrayBuffer());
  return { chunks, size, truncated: blob.size > MAX_BODY_BYTES };
}

function bytesToBase64(bytes: Uint8Array): string {
  let out = '';
  const chunk = 0x8000;
  for (let i = 0; i < bytes.length; i += chunk) {
    out += String.fromCharCode(...bytes.subarray(i, i + chunk));
  }
  return btoa(out);
}

/**
 * True for a native failure that happened before anything went out: the plug-in is missing or
 * refused the call, or the host says so ("request not sent …", "request cancelled before
 * sending"). Anything else may have reached the server.
 */
export function refusedBeforeSending(text: string): boolean {
  return (
    text.startsWith('request not sent') ||
    text.startsWith('not allowed') ||
    text.startsWith('Desktop only feature') ||
    /^unknown (plug-?in|operation)/i.test(text) ||
    /invalid argument/i.test(text)
  );
}

/** Sends through the desktop host's native request operation; cancel through `signal`. */
export async function sendNative(
  request: PreparedRequest,
  signal: AbortSignal,
): Promise<RawAnswer> {
  const requestId = crypto.randomUUID();
  const onAbort = () =>
    void callPlugin('http', 'cancel_user_request', { requestId }).catch(() => undefined);
  signal.addEventListener('abort', onAbort);
  try {
    const reply = await callPlugin<NativeReply>('http', 'user_request', {
      requestId,
      url: request.url,
      method: request.method,
      headers: request.headers,
      body: request.body === null ? '' : bytesToBase64(new TextEncoder().encode(request.body)),
    });
    const t = reply.timings ?? {};
    // The host read the whole body before answering; its headers came that much earlier.
    const headersAt = performance.now() - (t['download_ms'] ?? 0);
    const { chunks, size } = await nativeBody(reply, signal);
    return {
      status: reply.status,
      statusText: reply.status_text,
      headers: reply.headers,
      chunks,
      size,
      truncated: reply.truncated,
      headersAt,
      timings: {
        dnsMs: t['dns_ms'] ?? 0,
        connectMs: t['connect_ms'] ?? 0,
        tlsMs: t['tls_ms'] ?? 0,
        firstByteMs: t['first_byte_ms'] ?? 0,
        downloadMs: t['download_ms'] ?? 0,
        totalMs: t['total_ms'] ?? 0,
      },
    };
  } catch (e) {
    const text = errorText(e);
    if (text.startsWith('request cancelled') || signal.aborted) {
      throw new NativeSendError(CANCELLED, text.includes('before sending'));
    }
    throw new NativeSendError(text, refusedBeforeSending(text));
  } finally {
    signal.removeEventListener('abort', onAbort);
  }
}

/**
 * Sends with the web view's fetch (its cross-origin rules apply). Reads at most the size limit
 * of the body and flags the cut.
 */
export async function sendFetch(request: PreparedRequest, signal: AbortSignal): Promise<RawAnswer> {
  let response: Response;
  try {
    response = await fetch(request.url, {
      method: request.method,
      headers: request.headers,
      body: request.body,
      signal,
      redirect: 'follow',
    });
  } catch (e) {
    if (signal.aborted) throw new Error(CANCELLED, { cause: e });
    throw e;
  }
  const headersAt = performance.now();
  let read: BodyChunks;
  try {
    read = await readChunks(response);
  } catch (e) {
    if (signal.aborted) throw new Error(CANCELLED, { cause: e });
    throw e;
  }
  const headers: [string, string][] = [];
  response.headers.forEach((value, key) => headers.push([key, value]));
  return {
    status: response.status,
    statusText: response.statusText,
    headers,
    chunks: read.chunks,
    size: read.size,
    truncated: read.truncated,
    headersAt,
  };
}
