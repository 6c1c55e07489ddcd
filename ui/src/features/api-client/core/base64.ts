/** Bodies whose base64 text is at least this long are decoded off the page's thread. */
export const WORKER_DECODE_CHARS = 512 * 1024;

interface Base64Decoding {
  fromBase64?: (text: string) => Uint8Array;
}

/** The bytes of a base64 text, on the calling thread (the engine's own decoder where it has one). */
export function base64ToBytes(b64: string): Uint8Array {
  const native = (Uint8Array as unknown as Base64Decoding).fromBase64;
  if (native) return native.call(Uint8Array, b64);
  const bin = atob(b64);
  const bytes = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
  return bytes;
}

/** Runs in a worker of its own; it must not reach anything outside its body. */
function workerMain(): void {
  self.onmessage = (e: MessageEvent<string>) => {
    const native = (Uint8Array as unknown as Base64Decoding).fromBase64;
    let bytes: Uint8Array;
    if (native) {
      bytes = native.call(Uint8Array, e.data);
    } else {
      const bin = atob(e.data);
      bytes = new Uint8Array(bin.length);
      for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
    }
    (self as unknown as Worker).postMessage(bytes, [bytes.buffer]);
  };
}

let workerUrl: string | null = null;

/**
 * The bytes of a base64 text; a large one (a native answer's body of many megabytes) is decoded
 * in a worker, whose result comes back without a copy, so the page keeps answering meanwhile.
 * Rejects only when the text is not base64.
 */
export function base64ToBytesAsync(b64: string): Promise<Uint8Array> {
  if (b64.length < WORKER_DECODE_CHARS || typeof Worker === 'undefined') {
    return Promise.resolve().then(() => base64ToBytes(b64));
  }
  return new Promise((resolve, reject) => {
    let worker: Worker;
    try {
      workerUrl ??= URL.createObjectURL(
        new Blob([`(${workerMain.toString()})()`], { type: 'text/javascript' }),
      );
      worker = new Worker(workerUrl);
    } catch {
      resolve(base64ToBytes(b64));
      return;
    }
    worker.onmessage = (e: MessageEvent<Uint8Array>) => {
      worker.terminate();
      resolve(e.data);
    };
    // A worker that cannot run (or failed) leaves the work to this thread, which then reports
    // a text that is not base64 as such.
    worker.onerror = () => {
      worker.terminate();
      try {
        resolve(base64ToBytes(b64));
      } catch (error) {
        reject(error);
      }
    };
    worker.postMessage(b64);
  });
}
