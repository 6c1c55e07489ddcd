import { ProjectLogLine } from '../projects';

/** How a rendered line is coloured; `warn` is a standard-error line that is only a warning. */
export type LineColour = 'stdout' | 'stderr' | 'info' | 'success' | 'error' | 'warn';

export interface LineSegment {
  text: string;
  /** Set when the text is an http(s) address the user can open. */
  href?: string;
}

/** A log line as the terminal panel shows it. */
export interface RenderedLine {
  id: number;
  line: ProjectLogLine;
  time: string;
  colour: LineColour;
  /** The text without colour codes. */
  plain: string;
  segments: LineSegment[];
}

// CSI sequences (colours, cursor moves) and OSC sequences (titles, hyperlinks) that programs
// write for a real terminal; the panel draws its own colours.
// eslint-disable-next-line no-control-regex -- escape sequences are exactly what is removed
const ANSI = /\x1b\[[0-?]*[ -/]*[@-~]|\x1b\][^\x07\x1b]*(?:\x07|\x1b\\)|\x1b[@-Z\\-_]/g;
const URL_PATTERN = /https?:\/\/[^\s"'<>`]+/g;
// Punctuation that closes a sentence around an address rather than belonging to it.
const URL_TAIL = /[.,;:!?)\]}'"]+$/;

export function stripAnsi(text: string): string {
  return text.replace(ANSI, '');
}

/** The http(s) addresses in a text, without a closing punctuation mark. */
export function findUrls(text: string): string[] {
  return Array.from(text.matchAll(URL_PATTERN), (m) => m[0].replace(URL_TAIL, '')).filter((u) =>
    /^https?:\/\/[^/]/.test(u),
  );
}

/** Splits a (colour-free) text into plain runs and link runs. */
export function segmentText(text: string): LineSegment[] {
  const out: LineSegment[] = [];
  let at = 0;
  for (const match of text.matchAll(URL_PATTERN)) {
    const url = match[0].replace(URL_TAIL, '');
    if (!/^https?:\/\/[^/]/.test(url)) continue;
    const start = match.index ?? 0;
    if (start > at) out.push({ text: text.slice(at, start) });
    out.push({ text: url, href: url });
    at = start + url.length;
  }
  if (at < text.length || out.length === 0) out.push({ text: text.slice(at) });
  return out;
}

const QUIET_STDERR = /^(info|debug|trace|running|-|>)/i;
const STDERR_ERROR = /^[x✘×]\s*\[error\]/i;

/**
 * Many tools write progress and warnings to standard error; only what reads as a failure is
 * shown in red.
 */
export function colourOf(type: ProjectLogLine['type'], plain: string): LineColour {
  if (type !== 'stderr') return type;
  const start = plain.trimStart();
  if (/^warn/i.test(start)) return 'warn';
  if (QUIET_STDERR.test(start)) return 'stdout';
  if (STDERR_ERROR.test(start)) return 'error';
  return 'stderr';
}

/** Local wall-clock time as HH:MM:SS. */
export function clockTime(timestamp: number): string {
  const d = new Date(timestamp);
  const two = (n: number) => String(n).padStart(2, '0');
  return `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
}

export function renderLine(line: ProjectLogLine, id: number): RenderedLine {
  const plain = stripAnsi(line.text);
  return {
    id,
    line,
    time: clockTime(line.timestamp),
    colour: colourOf(line.type, plain),
    plain,
    segments: segmentText(plain),
  };
}

/** One run of consecutive failure lines: where it starts and how many lines it holds. */
export interface ErrorGroup {
  first: RenderedLine;
  size: number;
}

// A line that opens with one of these words (or marks) is a log of its own, not a stack line.
const GROUP_BREAK = /^(?:(?:info|warn|warning|debug|trace)\b|[->✓✔])/i;

/**
 * Consecutive standard-error and error lines form one group; blank lines neither start nor end
 * one; a line opening as info, warning, debug, trace, a list item, a prompt or a tick ends it,
 * as does a line of any other type.
 */
export function errorGroups(lines: readonly RenderedLine[]): ErrorGroup[] {
  const groups: ErrorGroup[] = [];
  let open: ErrorGroup | null = null;
  for (const l of lines) {
    const text = l.plain.trim();
    if (text === '') continue;
    const failing = l.line.type === 'stderr' || l.line.type === 'error';
    if (!failing || GROUP_BREAK.test(text)) {
      open = null;
      continue;
    }
    if (open) open.size++;
    else groups.push((open = { first: l, size: 1 }));
  }
  return groups;
}
