import { decodeUtf8 } from './utf8';

const bytes = (...values: number[]) => Uint8Array.from(values);
const utf8 = (text: string) => new TextEncoder().encode(text);

describe('decodeUtf8', () => {
  it.each([
    ['no chunks', [], ''],
    ['an empty chunk', [bytes()], ''],
    ['plain text', [utf8('hello')], 'hello'],
    ['a character split between chunks', [bytes(0x63, 0x61, 0x66, 0xc3), bytes(0xa9)], 'café'],
    ['an emoji split in three', [bytes(0xf0, 0x9f), bytes(0x98), bytes(0x80)], '😀'],
    ['a byte-order mark, dropped', [bytes(0xef, 0xbb, 0xbf), utf8('x')], 'x'],
    ['invalid bytes, replaced', [bytes(0x61, 0xff, 0x62)], 'a\uFFFDb'],
    ['a sequence cut at the end, replaced', [bytes(0x61, 0xe2, 0x82)], 'a\uFFFD'],
  ])('decodes %s', (_, chunks, expected) => {
    expect(decodeUtf8(chunks)).toBe(expected);
  });
});
