/**
 * A unified diff as git prints it, cut into the rows the diff viewer draws: each line kept as
 * text (the viewer never treats it as markup), its colour class, and the old and new line
 * numbers read from the hunk headers.
 */

export type DiffRowKind = 'add' | 'del' | 'hunk' | 'file' | 'plain';

export interface DiffRow {
  kind: DiffRowKind;
  text: string;
  /** Line number in the old file; absent for added lines and headers. */
  old?: number;
  /** Line number in the new file; absent for removed lines and headers. */
  new?: number;
}

/** Why a diff is not drawn line by line, with the short notice shown instead. */
export interface DiffNotice {
  reason: 'binary' | 'large';
  text: string;
}

export type DiffView =
  { state: 'empty' } | { state: 'notice'; notice: DiffNotice } | { state: 'rows'; rows: DiffRow[] };

/** Past these the text is not split into rows: the page would stall for no one's benefit. */
export const MAX_DIFF_BYTES = 8 * 1024 * 1024;
export const MAX_DIFF_LINES = 200_000;

const HUNK = /^@@ -(\d+)(?:,\d+)? \+(\d+)(?:,\d+)? @@/;

/** The colour rule: the first matching prefix wins. */
export function rowKind(line: string): DiffRowKind {
  if (line.startsWith('+')) return 'add';
  if (line.startsWith('-')) return 'del';
  if (line.startsWith('@@')) return 'hunk';
  if (line.startsWith('diff --git')) return 'file';
  return 'plain';
}

function countLines(text: string): number {
  let n = 1;
  for (let i = text.indexOf('\n'); i >= 0; i = text.indexOf('\n', i + 1)) n++;
  return n;
}

function formatSize(chars: number): string {
  const mb = chars / (1024 * 1024);
  return mb >= 1 ? `${mb.toFixed(1)} MB` : `${Math.ceil(chars / 1024)} KB`;
}

/**
 * True when every file of the diff is binary: git then writes "Binary files … differ" (or a
 * binary patch) and no text lines at all.
 */
function onlyBinary(lines: readonly string[]): boolean {
  let files = 0;
  let binary = 0;
  for (const line of lines) {
    if (line.startsWith('diff --git')) files++;
    else if (
      (line.startsWith('Binary files ') && line.endsWith(' differ')) ||
      line === 'GIT binary patch'
    )
      binary++;
  }
  return binary > 0 && binary >= files;
}

export function diffView(diff: string): DiffView {
  if (diff === '') return { state: 'empty' };
  if (diff.length > MAX_DIFF_BYTES || countLines(diff) > MAX_DIFF_LINES) {
    return {
      state: 'notice',
      notice: {
        reason: 'large',
        text: `This diff is too large to show here (${formatSize(diff.length)}, ${countLines(diff).toLocaleString('en-US')} lines). Open the file in your editor to review it.`,
      },
    };
  }
  const lines = diff.split('\n');
  // git ends its output with a line feed; that last empty piece is not a line of the diff.
  if (lines.length > 1 && lines[lines.length - 1] === '') lines.pop();
  if (onlyBinary(lines)) {
    return {
      state: 'notice',
      notice: { reason: 'binary', text: 'Binary file: there are no text changes to show.' },
    };
  }
  return { state: 'rows', rows: diffRows(lines) };
}

export function diffRows(lines: readonly string[]): DiffRow[] {
  const rows: DiffRow[] = new Array(lines.length);
  let oldLine = 0;
  let newLine = 0;
  let inHunk = false;
  for (let i = 0; i < lines.length; i++) {
    const text = lines[i];
    const kind = rowKind(text);
    const hunk = HUNK.exec(text);
    if (hunk) {
      oldLine = Number(hunk[1]);
      newLine = Number(hunk[2]);
      inHunk = true;
      rows[i] = { kind, text };
      continue;
    }
    if (kind === 'file') inHunk = false;
    if (!inHunk || text.startsWith('\\')) {
      // File headers ("---", "+++", "index …") and "\ No newline at end of file" carry no number.
      rows[i] = { kind, text };
    } else if (kind === 'add') {
      rows[i] = { kind, text, new: newLine++ };
    } else if (kind === 'del') {
      rows[i] = { kind, text, old: oldLine++ };
    } else {
      rows[i] = { kind, text, old: oldLine++, new: newLine++ };
    }
  }
  return rows;
}
