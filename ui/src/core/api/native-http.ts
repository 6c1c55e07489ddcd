import { callPlugin, errorText } from '../native/invoke-native';
import { nodaraShell } from '../native/nodara-shell';

export interface RawResponse {
  ok: boolean;
  status: number;
  text: string;
}

function decodeBase64Utf8(b64: string): string {
  const bin = atob(b64);
  const bytes = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
  return new TextDecoder().decode(bytes);
}

function withTimeout<T>(work: Promise<T>, ms: number, onTimeout: () => void): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => {
      onTimeout();
      reject(new Error(`timed out after ${ms} ms`));
    }, ms);
    work.then(
      (v) => (clearTimeout(timer), resolve(v)),
      (e) => (clearTimeout(timer), reject(e)),
    );
  });
}

/** GET through the desktop shell's HTTP plug-in (requests leave from the native side). */
async function pluginGet(url: string, timeoutMs: number): Promise<RawResponse> {
  let rid: number | null = null;
  const work = (async () => {
    const started = await callPlugin<{ rid: number }>('http', 'fetch', {
      url,
      method: 'GET',
      timeoutMs,
    });
    rid = started.rid;
    const head = await callPlugin<{ status: number }>('http', 'send', { rid });
    const body = await callPlugin<{ body: string }>('http', 'read_body', { rid });
    return {
      ok: head.status >= 200 && head.status < 300,
      status: head.status,
      text: decodeBase64Utf8(body.body ?? ''),
    };
  })();
  return withTimeout(work, timeoutMs, () => {
    if (rid !== null) callPlugin('http', 'cancel', { rid }).catch(() => undefined);
  });
}

async function browserGet(url: string, timeoutMs: number): Promise<RawResponse> {
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), timeoutMs);
  try {
    const res = await fetch(url, { cache: 'no-store', signal: abort.signal });
    return { ok: res.ok, status: res.status, text: await res.text() };
  } finally {
    clearTimeout(timer);
  }
}

/**
 * A GET without credentials: through the HTTP plug-in inside the desktop shell, with the
 * browser's fetch when there is no shell or the plug-in cannot be used.
 */
export async function unauthenticatedGet(url: string, timeoutMs: number): Promise<RawResponse> {
  if (nodaraShell()) {
    try {
      return await pluginGet(url, timeoutMs);
    } catch (e) {
      if (/timed out/.test(errorText(e))) throw e;
      console.warn('[ApiConfig] HTTP plug-in unavailable, using fetch:', errorText(e));
    }
  }
  return browserGet(url, timeoutMs);
}
