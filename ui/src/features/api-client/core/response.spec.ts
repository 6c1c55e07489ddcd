import { ApiResponse } from './api-request.model';
import {
  classifyBody,
  formatSize,
  prettyJson,
  statusClass,
  tokenizeJsonLine,
  tokenizeMarkupLine,
} from './response-body';
import { ResponseMemory } from './response-history';

const response = (n: number): ApiResponse => ({
  status: 200,
  statusText: 'OK',
  headers: {},
  body: String(n),
  bodyType: 'text',
  size: 1,
  time: n,
  timestamp: '',
});

describe('response body', () => {
  it.each([
    ['application/json; charset=utf-8', 'json'],
    ['application/problem+JSON', 'json'],
    ['application/soap+xml', 'xml'],
    ['text/XML', 'xml'],
    ['application/soap', 'xml'],
    ['text/html', 'html'],
    ['text/plain', 'text'],
    ['', 'text'],
    [null, 'text'],
  ])('classifies %j as %s', (type, expected) => {
    expect(classifyBody(type)).toBe(expected);
  });

  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [1024 * 1024, '1.0 MB'],
    [5.25 * 1024 * 1024, '5.3 MB'],
  ])('formats %d bytes as %s', (bytes, text) => {
    expect(formatSize(bytes)).toBe(text);
  });

  it.each([
    [200, 'success'],
    [301, 'redirect'],
    [404, 'client-error'],
    [503, 'server-error'],
    [0, 'other'],
  ])('status %d is %s', (status, cls) => expect(statusClass(status)).toBe(cls));

  it('re-indents only bodies that begin with { or [ and parse', () => {
    expect(prettyJson(' {"a":[1,true]}')).toBe('{\n  "a": [\n    1,\n    true\n  ]\n}');
    expect(prettyJson('{"a":')).toBeNull();
    expect(prettyJson('"text"')).toBeNull();
    expect(prettyJson('42')).toBeNull();
  });

  it('marks JSON keys, strings, literals and numbers; markup stays text', () => {
    expect(tokenizeJsonLine('  "k\\"ey": "v<b>", "n": -1.5e3, "t": true, "z": null')).toEqual([
      { kind: 'plain', text: '  ' },
      { kind: 'key', text: '"k\\"ey"' },
      { kind: 'colon', text: ':' },
      { kind: 'plain', text: ' ' },
      { kind: 'string', text: '"v<b>"' },
      { kind: 'plain', text: ', ' },
      { kind: 'key', text: '"n"' },
      { kind: 'colon', text: ':' },
      { kind: 'plain', text: ' ' },
      { kind: 'number', text: '-1.5e3' },
      { kind: 'plain', text: ', ' },
      { kind: 'key', text: '"t"' },
      { kind: 'colon', text: ':' },
      { kind: 'plain', text: ' ' },
      { kind: 'boolean', text: 'true' },
      { kind: 'plain', text: ', ' },
      { kind: 'key', text: '"z"' },
      { kind: 'colon', text: ':' },
      { kind: 'plain', text: ' ' },
      { kind: 'null', text: 'null' },
    ]);
    const markup = tokenizeMarkupLine('<a href="x">t</a><!-- c -->');
    expect(markup.map((t) => t.text).join('')).toBe('<a href="x">t</a><!-- c -->');
    expect(markup.filter((t) => t.kind === 'tag').map((t) => t.text)).toEqual([
      '<a',
      '>',
      '</a',
      '>',
    ]);
    expect(markup.find((t) => t.kind === 'attr')?.text).toBe('href');
  });
});

describe('ResponseMemory', () => {
  it('keeps ten earlier responses per request: eleven sends leave ten to undo, newest first', () => {
    const memory = new ResponseMemory();
    for (let i = 1; i <= 11; i++) memory.push('r', response(i));
    expect(memory.depth('r')).toBe(10);
    const restored: number[] = [];
    let step = memory.undo('r', response(12));
    while (step) {
      restored.push(step.response.time);
      step = memory.undo('r', step.response);
    }
    expect(restored).toEqual([11, 10, 9, 8, 7, 6, 5, 4, 3, 2]);
    expect(memory.depth('other')).toBe(0);
  });

  it('restores the cached response only while none is shown', () => {
    const memory = new ResponseMemory();
    memory.remember('r', response(1));
    expect(memory.canUndo('r', response(1))).toBe(false);
    expect(memory.undo('r', response(1))).toBeNull();
    expect(memory.canUndo('r', null)).toBe(true);
    expect(memory.undo('r', null)).toEqual({ response: response(1), fromHistory: false });
  });
});
