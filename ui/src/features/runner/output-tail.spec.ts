import { OutputTail } from './output-tail';

/** What the tail must equal: every line lower-cased with its line break, cut to the limit. */
const expected = (lines: string[], limit: number) =>
  lines
    .map((l) => l.toLowerCase() + '\n')
    .join('')
    .slice(-limit);

describe('the output tail the exit diagnosis reads', () => {
  const numbered = (n: number, text = 'Line') =>
    Array.from({ length: n }, (_, i) => `${text} ${i}`);

  it.each<[string, string[], number]>([
    ['no output', [], 50],
    ['less than the limit', ['Compiling...', 'Cannot find module X'], 50],
    ['exactly the limit', ['abcd', 'efgh'], 10],
    ['many short lines, cut many times over', numbered(5000), 200],
    ['one line longer than the limit', ['x'.repeat(500), 'Error: Cannot Find Module'], 100],
    ['empty lines', ['', '', 'NPM install', ''], 20],
  ])('%s', (_name, lines, limit) => {
    const tail = new OutputTail(limit);
    for (const l of lines) tail.add(l);
    expect(tail.text()).toBe(expected(lines, limit));
  });

  it('reads the same when asked between lines', () => {
    const tail = new OutputTail(64);
    const seen: string[] = [];
    for (const line of numbered(300, 'Npm ERR')) {
      tail.add(line);
      seen.push(line);
      if (seen.length % 37 === 0) expect(tail.text()).toBe(expected(seen, 64));
    }
    expect(tail.text()).toBe(expected(seen, 64));
  });
});
