import { WORKER_DECODE_CHARS, base64ToBytes, base64ToBytesAsync } from './base64';

const allBytes = Uint8Array.from({ length: 256 }, (_, i) => i);
const encode = (bytes: Uint8Array) => btoa(String.fromCharCode(...bytes));

describe('base64 bodies', () => {
  it.each([
    ['nothing', '', new Uint8Array(0)],
    ['one zero byte', 'AA==', Uint8Array.of(0)],
    ['text', 'aGk=', Uint8Array.of(0x68, 0x69)],
    ['every byte value', encode(allBytes), allBytes],
  ])('decodes %s, at once and asynchronously', async (_, text, expected) => {
    expect(base64ToBytes(text)).toEqual(expected);
    await expect(base64ToBytesAsync(text)).resolves.toEqual(expected);
  });

  it('decodes a body past the worker size whole and in order', async () => {
    const bytes = Uint8Array.from({ length: WORKER_DECODE_CHARS }, (_, i) => (i * 7) % 256);
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    }
    const decoded = await base64ToBytesAsync(btoa(text));
    expect(decoded.length).toBe(bytes.length);
    expect(decoded.findIndex((b, i) => b !== bytes[i])).toBe(-1);
  });

  it('rejects a text that is not base64', async () => {
    await expect(base64ToBytesAsync('not base64!')).rejects.toBeDefined();
  });
});
