import { ResponseBodyType } from './api-request.model';

/** By content type, compared in lower case: json, then xml or soap, then html, else text. */
export function classifyBody(contentType: string | null | undefined): ResponseBodyType {
  const type = (contentType ?? '').toLowerCase();
  if (type.includes('json')) return 'json';
  if (type.includes('xml') || type.includes('soap')) return 'xml';
  if (type.includes('html')) return 'html';
  return 'text';
}

/** "512 B", "1.5 KB", "2.0 MB". */
export function formatSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

export type StatusClass = 'success' | 'redirect' | 'client-error' | 'server-error' | 'other';

export function statusClass(status: number): StatusClass {
  if (status >= 200 && status < 300) return 'success';
  if (status >= 300 && status < 400) return 'redirect';
  if (status >= 400 && status < 500) return 'client-error';
  if (status >= 500) return 'server-error';
  return 'other';
}

/** The body indented by two blanks when it is JSON (an object or a list), else null. */
export function prettyJson(body: string): string | null {
  const trimmed = body.trimStart();
  if (!trimmed.startsWith('{') && !trimmed.startsWith('[')) return null;
  try {
    return JSON.stringify(JSON.parse(body), null, 2);
  } catch {
    return null;
  }
}

export type TokenKind =
  'key' | 'colon' | 'string' | 'boolean' | 'null' | 'number' | 'tag' | 'attr' | 'comment' | 'plain';

export interface Token {
  kind: TokenKind;
  text: string;
}

const JSON_TOKEN =
  /("(?:\\u[a-fA-F0-9]{4}|\\[^u]|[^\\"])*")(\s*:)?|\b(true|false)\b|\bnull\b|-?\d+(?:\.\d+)?(?:[eE][+-]?\d+)?/g;

/** Marks the tokens of one line of indented JSON: keys, strings, literals and numbers. */
export function tokenizeJsonLine(line: string): Token[] {
  const tokens: Token[] = [];
  let last = 0;
  for (const m of line.matchAll(JSON_TOKEN)) {
    if (m.index > last) tokens.push({ kind: 'plain', text: line.slice(last, m.index) });
    if (m[1] !== undefined) {
      if (m[2] !== undefined) {
        tokens.push({ kind: 'key', text: m[1] });
        tokens.push({ kind: 'colon', text: m[2] });
      } else {
        tokens.push({ kind: 'string', text: m[1] });
      }
    } else if (m[3] !== undefined) {
      tokens.push({ kind: 'boolean', text: m[0] });
    } else if (m[0] === 'null') {
      tokens.push({ kind: 'null', text: m[0] });
    } else {
      tokens.push({ kind: 'number', text: m[0] });
    }
    last = m.index + m[0].length;
  }
  if (last < line.length) tokens.push({ kind: 'plain', text: line.slice(last) });
  return tokens;
}

const MARKUP_TOKEN = /(<!--.*?-->)|(<\/?[\w:.-]+)|([\w:.-]+)(=)("[^"]*"|'[^']*')|(\/?>)/g;

/** Marks tag names, attributes and comments of one line of XML or HTML, shown as text. */
export function tokenizeMarkupLine(line: string): Token[] {
  const tokens: Token[] = [];
  let last = 0;
  for (const m of line.matchAll(MARKUP_TOKEN)) {
    if (m.index > last) tokens.push({ kind: 'plain', text: line.slice(last, m.index) });
    if (m[1] !== undefined) tokens.push({ kind: 'comment', text: m[1] });
    else if (m[2] !== undefined) tokens.push({ kind: 'tag', text: m[2] });
    else if (m[3] !== undefined) {
      tokens.push({ kind: 'attr', text: m[3] });
      tokens.push({ kind: 'colon', text: m[4] });
      tokens.push({ kind: 'string', text: m[5] });
    } else tokens.push({ kind: 'tag', text: m[6] });
    last = m.index + m[0].length;
  }
  if (last < line.length) tokens.push({ kind: 'plain', text: line.slice(last) });
  return tokens;
}

/** Lines longer than this are shown without colouring: marking them would stall the page. */
export const MAX_COLOURED_LINE = 20_000;

export function tokenizeLine(line: string, kind: 'json' | 'markup' | 'plain'): Token[] {
  if (kind === 'plain' || line.length > MAX_COLOURED_LINE) return [{ kind: 'plain', text: line }];
  return kind === 'json' ? tokenizeJsonLine(line) : tokenizeMarkupLine(line);
}
