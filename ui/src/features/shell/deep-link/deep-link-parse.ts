// A single quote may sit inside a link: an import link carries a cURL command whose quotes
// encodeURIComponent leaves as they are.
const LINK = /nodara:(?:\/\/)?[^\s"]+/i;

/**
 * The distinct "nodara:" links in a payload: a list of strings, an object with such a list as
 * `args`, or a single value. Non-string entries are skipped; quotes around an entry are removed.
 */
export function linksInPayload(payload: unknown): string[] {
  let entries: unknown[];
  if (Array.isArray(payload)) entries = payload;
  else if (
    payload &&
    typeof payload === 'object' &&
    Array.isArray((payload as { args?: unknown }).args)
  )
    entries = (payload as { args: unknown[] }).args;
  else entries = [payload];
  const links: string[] = [];
  for (const entry of entries) {
    if (typeof entry !== 'string') continue;
    const trimmed = entry.trim();
    // Only a pair of matching quotes around the whole entry is removed: a link may end in one.
    const match = (/^(["']).*\1$/s.test(trimmed) ? trimmed.slice(1, -1) : trimmed).match(LINK);
    if (match && !links.includes(match[0])) links.push(match[0]);
  }
  return links;
}

/** "nodara:x" becomes "nodara://x"; the double-slash form is kept as it is. */
export function normalizeLink(link: string): string {
  if (/^nodara:\/\//i.test(link)) return link;
  return link.replace(/^nodara:/i, 'nodara://');
}

export interface ParsedLink {
  action: string;
  params: URLSearchParams;
}

/** The action is host + path without outer slashes; the query holds the arguments. */
export function parseLink(link: string): ParsedLink {
  const rest = normalizeLink(link).replace(/^nodara:\/\//i, '');
  const cut = rest.search(/[?#]/);
  const path = cut < 0 ? rest : rest.slice(0, cut);
  const query = cut < 0 ? '' : rest.slice(cut + 1).replace(/#.*$/, '');
  return {
    action: decodeURIComponent(path)
      .replace(/^\/+|\/+$/g, '')
      .toLowerCase(),
    params: new URLSearchParams(query),
  };
}

/** A link as it may be logged: the query of a sign-in callback (its token) is left out. */
export function loggableLink(link: string): string {
  const { action } = parseLink(link);
  return action === 'auth/callback' ? 'nodara://auth/callback' : link;
}
