// Only small bodies arrive as base64 (the host hands large ones over by address), so they are
// decoded on the calling thread.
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
