import { prettyJson } from './response-body';

/** Lines longer than this are shown as several rows, so no single row can stall layout. */
export const MAX_ROW_CHARS = 2000;
/** Bodies at least this large are formatted off the page's thread where that is possible. */
export const WORKER_THRESHOLD = 512 * 1024;

/** A body cut into display rows: row i is text.slice(starts[i], starts[i + 1]) minus its break. */
export interface BodyRows {
  text: string;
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

export function rowText(rows: BodyRows, i: number): string {
  const end = i + 1 < rows.starts.length ? rows.starts[i + 1] : rows.text.length;
  const row = rows.text.slice(rows.starts[i], end);
  return row.endsWith('\n') ? row.slice(0, row.endsWith('\r\n') ? -2 : -1) : row;
}

export function formatRows(body: string, pretty: boolean): BodyRows {
  const formatted = pretty ? prettyJson(body) : null;
  const text = formatted ?? body;
  return { text, starts: rowStarts(text), pretty: formatted !== null };
}

/** Runs `formatRows` in a worker of its own; it must not reach anything outside its body. */
function workerMain(): void {
  const max = 2000;
  self.onmessage = (e: MessageEvent<{ body: string; pretty: boolean }>) => {
    const { body, pretty } = e.data;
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
    const starts: number[] = [0];
    let lineStart = 0;
    for (let i = 0; i <= text.length; i++) {
      if (i === text.length || text.charCodeAt(i) === 10) {
        for (let at = lineStart + max; at < i; at += max) starts.push(at);
        if (i < text.length) starts.push(i + 1);
        lineStart = i + 1;
      }
    }
    const array = Uint32Array.from(starts);
    (self as unknown as Worker).postMessage({ text, starts: array, pretty: isPretty }, [
      array.buffer,
    ]);
  };
}

let workerUrl: string | null = null;

/** Formats a body; large ones in a worker so the page stays responsive meanwhile. */
export function formatRowsAsync(body: string, pretty: boolean): Promise<BodyRows> {
  if (body.length < WORKER_THRESHOLD || typeof Worker === 'undefined') {
    return Promise.resolve(formatRows(body, pretty));
  }
  return new Promise((resolve) => {
    let worker: Worker;
    try {
      workerUrl ??= URL.createObjectURL(
        new Blob([`(${workerMain.toString()})()`], { type: 'text/javascript' }),
      );
      worker = new Worker(workerUrl);
    } catch {
      resolve(formatRows(body, pretty));
      return;
    }
    worker.onmessage = (e: MessageEvent<BodyRows>) => {
      worker.terminate();
      resolve(e.data);
    };
    worker.onerror = () => {
      worker.terminate();
      resolve(formatRows(body, pretty));
    };
    worker.postMessage({ body, pretty });
  });
}
