/**
 * One line of git's porcelain status as the native side hands it over, verbatim: the index
 * (staged) column, the working-tree column, a blank and the path. Git quotes a path that holds
 * blanks at its ends, quotes, control or non-ASCII characters (C-style, bytes as octal escapes),
 * and a rename or copy names both paths as "old -> new". Everything here reads the path the way
 * git meant it, so that the file can be shown and acted on.
 */

export interface ChangePaths {
  /** The path every per-file command acts on (a rename's new path). */
  path: string;
  /** The path before a rename or copy. */
  from?: string;
}

const SIMPLE_ESCAPES: Record<string, number> = {
  a: 0x07,
  b: 0x08,
  t: 0x09,
  n: 0x0a,
  v: 0x0b,
  f: 0x0c,
  r: 0x0d,
  '"': 0x22,
  '\\': 0x5c,
};

/**
 * Reads one quoted path starting at `text[start]` (the opening quote). Returns the path and the
 * index after the closing quote, or null when the quoting is broken.
 */
function readQuoted(text: string, start: number): { value: string; end: number } | null {
  const bytes: number[] = [];
  const encoder = new TextEncoder();
  for (let i = start + 1; i < text.length; i++) {
    const c = text[i];
    if (c === '"') {
      const value = new TextDecoder('utf-8').decode(new Uint8Array(bytes));
      return { value, end: i + 1 };
    }
    if (c !== '\\') {
      bytes.push(...encoder.encode(c));
      continue;
    }
    const next = text[i + 1];
    if (next === undefined) return null;
    if (next in SIMPLE_ESCAPES) {
      bytes.push(SIMPLE_ESCAPES[next]);
      i++;
    } else if (/^[0-3][0-7]{2}$/.test(text.slice(i + 1, i + 4))) {
      bytes.push(parseInt(text.slice(i + 1, i + 4), 8));
      i += 3;
    } else {
      return null;
    }
  }
  return null;
}

/** A path as git wrote it: quoted or bare. `rest` is what follows it, or null when broken. */
function readPath(text: string): { value: string; rest: string } | null {
  if (text.startsWith('"')) {
    const quoted = readQuoted(text, 0);
    return quoted ? { value: quoted.value, rest: text.slice(quoted.end) } : null;
  }
  return { value: text.trim(), rest: '' };
}

const RENAME_ARROW = ' -> ';

/** Both paths of a change line; a line git did not quote properly is taken as it stands. */
export function changePaths(line: string): ChangePaths {
  const text = line.slice(3);
  const staged = line[0];
  const isRenameOrCopy = staged === 'R' || staged === 'C';
  if (isRenameOrCopy) {
    const first = text.startsWith('"') ? readPath(text) : null;
    if (first && first.rest.startsWith(RENAME_ARROW)) {
      const second = readPath(first.rest.slice(RENAME_ARROW.length));
      if (second && second.rest === '') return { path: second.value, from: first.value };
    } else if (!text.startsWith('"')) {
      const arrow = text.indexOf(RENAME_ARROW);
      if (arrow > 0) {
        const second = readPath(text.slice(arrow + RENAME_ARROW.length));
        if (second && second.rest === '') {
          return { path: second.value, from: text.slice(0, arrow) };
        }
      }
    }
  }
  const single = readPath(text);
  if (single && single.rest === '') return { path: single.value };
  return { path: text.trim() };
}

/** The file argument of the per-file commands: the path git meant, a rename's new one. */
export function getFileName(line: string): string {
  return changePaths(line).path;
}

/** What a row shows: the decoded path, "old -> new" for a rename or copy. */
export function displayName(line: string): string {
  const { path, from } = changePaths(line);
  return from === undefined ? path : `${from}${RENAME_ARROW}${path}`;
}

export function getStagedStatus(line: string): string {
  return line.startsWith('?') ? '?' : line.charAt(0);
}

export function getUnstagedStatus(line: string): string {
  return line.charAt(1) === '?' ? '?' : line.charAt(1);
}

/** Lines with something in the index: neither a blank nor "?" in the first column. */
export function stagedLines(lines: readonly string[]): string[] {
  return lines.filter((l) => !l.startsWith(' ') && !l.startsWith('?'));
}

/** Lines with something in the working tree, untracked ones included. */
export function unstagedLines(lines: readonly string[]): string[] {
  return lines.filter((l) => l.length > 1 && l.charAt(1) !== ' ');
}

/** Untracked or ignored entries alone do not make a project dirty; commits to sync do. */
export function isDirty(lines: readonly string[], ahead: number, behind: number): boolean {
  return lines.some((l) => !l.startsWith('??') && !l.startsWith('!!')) || ahead > 0 || behind > 0;
}
