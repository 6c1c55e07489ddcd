import { base64ToBytes } from './base64';

const allBytes = Uint8Array.from({ length: 256 }, (_, i) => i);
const encode = (bytes: Uint8Array) => btoa(String.fromCharCode(...bytes));

describe('base64 bodies', () => {
  it.each([
    ['nothing', '', new Uint8Array(0)],
    ['one zero byte', 'AA==', Uint8Array.of(0)],
    ['text', 'aGk=', Uint8Array.of(0x68, 0x69)],
    ['every byte value', encode(allBytes), allBytes],
  ])('decodes %s', (_, text, expected) => {
    expect(base64ToBytes(text)).toEqual(expected);
  });

  it('decodes a body of half a megabyte whole and in order', () => {
    const bytes = Uint8Array.from({ length: 512 * 1024 }, (_, i) => (i * 7) % 256);
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    }
    const decoded = base64ToBytes(btoa(text));
    expect(decoded.length).toBe(bytes.length);
    expect(decoded.findIndex((b, i) => b !== bytes[i])).toBe(-1);
  });

  it('throws on a text that is not base64', () => {
    expect(() => base64ToBytes('not base64!')).toThrow();
  });
});
