import { BodyRows, formatRows, rowStarts, rowText, rowsText, utf8RowStarts } from './body-lines';

/** Every row of a body as the viewer draws it. */
const rowsOf = (rows: BodyRows) => Array.from(rows.starts, (_, i) => rowText(rows, i));
/** The same text cut as a worker hands it back: UTF-8 bytes and byte offsets. */
const asBytes = (text: string, maxRow: number): BodyRows => ({
  source: new TextEncoder().encode(text),
  starts: utf8RowStarts(text, maxRow),
  pretty: false,
});
const asText = (text: string, maxRow: number): BodyRows => ({
  source: text,
  starts: rowStarts(text, maxRow),
  pretty: false,
});

describe('body rows', () => {
  it.each([
    ['nothing', '', ['']],
    ['one line', 'abc', ['abc']],
    ['a trailing break', 'a\n', ['a', '']],
    ['Windows breaks', 'a\r\nb\r\n', ['a', 'b', '']],
    ['a long line cut every 4', 'abcdefghij\nxy', ['abcd', 'efgh', 'ij', 'xy']],
    ['a line of exactly 4', 'abcd\nef', ['abcd', 'ef']],
    ['characters of two and three bytes', 'éé€€é\n€', ['éé€€', 'é', '€']],
    ['a leading byte-order mark kept', '\uFEFFab', ['\uFEFFab']],
  ])('cuts %s the same from text and from bytes', (_, text, expected) => {
    expect(rowsOf(asText(text, 4))).toEqual(expected);
    expect(rowsOf(asBytes(text, 4))).toEqual(expected);
    expect(rowsText(asBytes(text, 4))).toBe(text);
  });

  it('never cuts a surrogate pair in two', () => {
    const rows = rowsOf(asBytes('abc😀de', 4));
    expect(rows.join('')).toBe('abc😀de');
    expect(rows).toEqual(['abc😀', 'de']);
  });

  it('re-indents JSON and keeps other text as it is', () => {
    const json = formatRows('{"a":[1,true]}', true);
    expect(json.pretty).toBe(true);
    expect(rowsOf(json)).toEqual(['{', '  "a": [', '    1,', '    true', '  ]', '}']);
    const plain = formatRows('{"a":', true);
    expect(plain.pretty).toBe(false);
    expect(rowsText(plain)).toBe('{"a":');
  });
});
