import { ProjectLogLine } from '../projects';
import {
  RenderedLine,
  colourOf,
  errorGroups,
  findUrls,
  renderLine,
  segmentText,
  stripAnsi,
} from './terminal-format';

type T = ProjectLogLine['type'];

describe('terminal line colours', () => {
  it.each<[T, string, string]>([
    ['stdout', 'compiled', 'stdout'],
    ['stdout', 'Error: something', 'stdout'],
    ['info', '[nodara] ▶ Starting', 'info'],
    ['success', '[nodara] ✔ Done', 'success'],
    ['error', '[nodara] ✖ Failed', 'error'],
    ['stderr', 'Error: Cannot find module', 'stderr'],
    ['stderr', 'warn: deprecated package', 'warn'],
    ['stderr', 'WARNING in ./src/app.ts', 'warn'],
    ['stderr', '  npm warn config', 'stderr'],
    ['stderr', 'info  - ready on 3000', 'stdout'],
    ['stderr', 'DEBUG open file', 'stdout'],
    ['stderr', 'trace: x', 'stdout'],
    ['stderr', 'Running migrations', 'stdout'],
    ['stderr', '- Building...', 'stdout'],
    ['stderr', '> app@1.0.0 dev', 'stdout'],
    ['stderr', 'X [ERROR] Could not resolve "x"', 'error'],
    ['stderr', '✘ [ERROR] Could not resolve "x"', 'error'],
    ['stderr', 'x [error] lower case', 'error'],
    ['stderr', 'xerror', 'stderr'],
  ])('%s "%s" is %s', (type, text, colour) => {
    expect(colourOf(type, text)).toBe(colour);
  });

  it('drops colour codes before classifying and rendering', () => {
    const line = renderLine(
      {
        projectId: 'p',
        text: '\x1b[33mwarn\x1b[39m: slow \x1b]8;;http://x\x07link\x1b]8;;\x07',
        type: 'stderr',
        timestamp: 0,
      },
      1,
    );
    expect(line.plain).toBe('warn: slow link');
    expect(line.colour).toBe('warn');
    expect(stripAnsi('\x1b[1;32m✔\x1b[0m done')).toBe('✔ done');
  });
});

describe('terminal links', () => {
  it('turns http(s) addresses into links and keeps the rest as text', () => {
    expect(segmentText('Local: http://localhost:4200/, or (https://a.b/c?d=1).')).toEqual([
      { text: 'Local: ' },
      { text: 'http://localhost:4200/', href: 'http://localhost:4200/' },
      { text: ', or (' },
      { text: 'https://a.b/c?d=1', href: 'https://a.b/c?d=1' },
      { text: ').' },
    ]);
    expect(segmentText('no address here')).toEqual([{ text: 'no address here' }]);
    expect(segmentText('')).toEqual([{ text: '' }]);
    expect(findUrls('ftp://x http:// https://ok.example:8443/x')).toEqual([
      'https://ok.example:8443/x',
    ]);
  });
});

describe('terminal error groups', () => {
  let id = 0;
  const lines = (spec: [T, string][]): RenderedLine[] =>
    spec.map(([type, text]) => renderLine({ projectId: 'p', text, type, timestamp: 0 }, ++id));
  const shape = (spec: [T, string][]) =>
    errorGroups(lines(spec)).map((g) => [g.first.plain, g.size]);

  it.each<[string, [T, string][], [string, number][]]>([
    [
      'one stack trace is one group',
      [
        ['stdout', 'ok'],
        ['stderr', 'Error: boom'],
        ['stderr', '    at a (x.js:1)'],
        ['stderr', '    at b (x.js:2)'],
      ],
      [['Error: boom', 3]],
    ],
    [
      'a blank line neither starts nor ends a group',
      [
        ['stderr', 'Error: boom'],
        ['stderr', '   '],
        ['stderr', 'caused by: y'],
        ['stdout', ''],
      ],
      [['Error: boom', 2]],
    ],
    [
      'a line of another type ends it',
      [
        ['stderr', 'Error: a'],
        ['stdout', 'compiling'],
        ['error', '[nodara] ✖ Process exited with code 1.'],
      ],
      [
        ['Error: a', 1],
        ['[nodara] ✖ Process exited with code 1.', 1],
      ],
    ],
    [
      'warnings, info, debug, trace, list items, prompts and ticks end it',
      [
        ['stderr', 'E1'],
        ['stderr', 'warning: x'],
        ['stderr', 'E2'],
        ['stderr', 'info ready'],
        ['stderr', 'E3'],
        ['stderr', 'DEBUG y'],
        ['stderr', 'E4'],
        ['stderr', '- item'],
        ['stderr', 'E5'],
        ['stderr', '> cmd'],
        ['stderr', 'E6'],
        ['stderr', '✓ built'],
        ['stderr', 'E7'],
        ['stderr', '✔ done'],
        ['stderr', 'E8'],
        ['stderr', 'trace z'],
      ],
      [
        ['E1', 1],
        ['E2', 1],
        ['E3', 1],
        ['E4', 1],
        ['E5', 1],
        ['E6', 1],
        ['E7', 1],
        ['E8', 1],
      ],
    ],
    [
      'a word that only starts like a breaker does not end it',
      [
        ['stderr', 'Error: x'],
        ['stderr', 'information lost'],
        ['stderr', 'debugger attached'],
      ],
      [['Error: x', 3]],
    ],
    [
      'stderr and error lines join one group',
      [
        ['stderr', 'npm ERR! missing script'],
        ['error', '[nodara] ✖ Process exited with code 1.'],
      ],
      [['npm ERR! missing script', 2]],
    ],
    [
      'no failures, no groups',
      [
        ['stdout', 'a'],
        ['info', 'b'],
        ['success', 'c'],
      ],
      [],
    ],
  ])('%s', (_name, spec, expected) => {
    expect(shape(spec)).toEqual(expected);
  });
});
