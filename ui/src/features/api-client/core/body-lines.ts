import { ApiResponse } from './api-request.model';
import { prettyJson } from './response-body';
import { SLICE_BYTES, decodeUtf8, yieldToPage } from './utf8';

/** Lines longer than this are shown as several rows, so no single row can stall layout. */
export const MAX_ROW_CHARS = 2000;

/**
 * A body cut into display rows: row i is source[starts[i], starts[i + 1]) minus its line break.
 * Small bodies keep their text (offsets count UTF-16 units); a large one, formatted in a worker,
 * comes back as UTF-8 bytes handed over without a copy (offsets count bytes), and each row is
 * decoded only when it is drawn: receiving tens of megabytes as text held the page's thread.
 */
export interface BodyRows {
  source: string | Uint8Array;
  starts: Uint32Array;
  /** True when the text is the re-indented JSON form. */
  pretty: boolean;
}

export function rowStarts(text: string, maxRow = MAX_ROW_CHARS): Uint32Array {
  const starts: number[] = [0];
  let lineStart = 0;
  for (let i = 0; i <= text.length; i++) {
    if (i === text.length || text.charCodeAt(i) === 10) {
      for (let at = lineStart + maxRow; at < i; at += maxRow) starts.push(at);
      if (i < text.length) starts.push(i + 1);
      lineStart = i + 1;
    }
  }
  return Uint32Array.from(starts);
}

/**
 * The rows of `text` as `rowStarts` cuts them, as offsets into its UTF-8 bytes; a cut never
 * falls inside a surrogate pair. Self-contained: the formatting worker runs it too.
 */
export function utf8RowStarts(text: string, maxRow: number): Uint32Array {
  const starts: number[] = [0];
  let byte = 0;
  let column = 0;
  let nextCut = maxRow;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c === 10) {
      byte += 1;
      starts.push(byte);
      column = 0;
      nextCut = maxRow;
      continue;
    }
    if (column >= nextCut) {
      starts.push(byte);
      nextCut = (Math.floor(column / maxRow) + 1) * maxRow;
    }
    const next = i + 1 < text.length ? text.charCodeAt(i + 1) : 0;
    if (c >= 0xd800 && c <= 0xdbff && next >= 0xdc00 && next <= 0xdfff) {
      byte += 4;
      column += 2;
      i++;
    } else {
      // A lone surrogate is written as U+FFFD, three bytes, like the rest of the BMP past 0x7ff.
      byte += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
      column += 1;
    }
  }
  return Uint32Array.from(starts);
}

// Kept literally: a row that begins with U+FEFF must show it.
const decoder = new TextDecoder('utf-8', { ignoreBOM: true });

export function rowText(rows: BodyRows, i: number): string {
  const { source, starts } = rows;
  const end = i + 1 < starts.length ? starts[i + 1] : source.length;
  const row =
    typeof source === 'string'
      ? source.slice(starts[i], end)
      : decoder.decode(source.subarray(starts[i], end));
  return row.endsWith('\n') ? row.slice(0, row.endsWith('\r\n') ? -2 : -1) : row;
}

/** The whole text shown, for copying. */
export function rowsText(rows: BodyRows): string {
  return typeof rows.source === 'string' ? rows.source : decoder.decode(rows.source);
}

export function formatRows(body: string, pretty: boolean): BodyRows {
  const formatted = pretty ? prettyJson(body) : null;
  const text = formatted ?? body;
  return { source: text, starts: rowStarts(text), pretty: formatted !== null };
}

/**
 * Formats a body in a worker of its own and hands back its UTF-8 bytes and row offsets; it must
 * not reach anything outside its body but the row cutter it is given.
 */
function workerMain(
  cutRows: (text: string, maxRow: number) => Uint32Array,
  decode: (chunks: readonly Uint8Array[]) => string,
): void {
  self.onmessage = (e: MessageEvent<{ chunks: Uint8Array[]; pretty: boolean; maxRow: number }>) => {
    const { chunks, pretty, maxRow } = e.data;
    const body = decode(chunks);
    let text = body;
    let isPretty = false;
    const head = body.trimStart();
    if (pretty && (head.startsWith('{') || head.startsWith('['))) {
      try {
        text = JSON.stringify(JSON.parse(body), null, 2);
        isPretty = true;
      } catch {
        text = body;
      }
    }
    const starts = cutRows(text, maxRow);
    const source = new TextEncoder().encode(text);
    (self as unknown as Worker).postMessage({ source, starts, pretty: isPretty }, [
      source.buffer,
      starts.buffer,
    ]);
  };
}

let workerUrl: string | null = null;

/**
 * Formats a response's body. A large one, kept as bytes, is formatted in a worker so the page
 * stays responsive meanwhile. The worker is handed copies of the bytes without a further copy:
 * at 20 MB, cloning the text held the page's thread for over 150 ms, and cloning the received
 * pieces over 200.
 */
export function formatRowsAsync(
  response: Pick<ApiResponse, 'body' | 'bodyBytes'>,
  pretty: boolean,
): Promise<BodyRows> {
  const chunks = response.bodyBytes;
  if (!chunks || typeof Worker === 'undefined') {
    return Promise.resolve().then(() => formatRows(response.body, pretty));
  }
  return copyInSlices(chunks).then((copies) => formatInWorker(copies, response, pretty));
}

/**
 * Copies of the chunks, at most a megabyte each, made with the page's thread let go after every
 * megabyte: one buffer for the whole body is zeroed and mapped in at once, which held the page's
 * thread for up to 150 ms at 20 MB.
 */
async function copyInSlices(chunks: readonly Uint8Array[]): Promise<Uint8Array[]> {
  const copies: Uint8Array[] = [];
  let sinceYield = 0;
  for (const chunk of chunks) {
    for (let from = 0; from < chunk.length; from += SLICE_BYTES) {
      if (sinceYield >= SLICE_BYTES) {
        sinceYield = 0;
        await yieldToPage();
      }
      const copy = chunk.slice(from, from + SLICE_BYTES);
      copies.push(copy);
      sinceYield += copy.length;
    }
  }
  return copies;
}

function formatInWorker(
  chunks: Uint8Array[],
  response: Pick<ApiResponse, 'body'>,
  pretty: boolean,
): Promise<BodyRows> {
  return new Promise((resolve) => {
    let worker: Worker;
    try {
      workerUrl ??= URL.createObjectURL(
        new Blob(
          [`(${workerMain.toString()})(${utf8RowStarts.toString()}, ${decodeUtf8.toString()})`],
          { type: 'text/javascript' },
        ),
      );
      worker = new Worker(workerUrl);
    } catch {
      resolve(formatRows(response.body, pretty));
      return;
    }
    worker.onmessage = (e: MessageEvent<BodyRows>) => {
      worker.terminate();
      resolve(e.data);
    };
    worker.onerror = () => {
      worker.terminate();
      resolve(formatRows(response.body, pretty));
    };
    worker.postMessage(
      { chunks, pretty, maxRow: MAX_ROW_CHARS },
      chunks.map((c) => c.buffer as ArrayBuffer),
    );
  });
}
