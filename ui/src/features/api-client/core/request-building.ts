import { ApiRequest, KeyValuePair } from './api-request.model';

export type Resolve = (text: string) => string;

/** What goes on the wire for a request, once placeholders are filled in. */
export interface PreparedRequest {
  method: string;
  url: string;
  headers: [string, string][];
  body: string | null;
}

const BODY_METHODS = new Set(['POST', 'PUT', 'PATCH', 'DELETE']);
const SOAP_CONTENT_TYPE = 'text/xml; charset=utf-8';

/** Adds "http://" to an address typed without a scheme. */
export function withScheme(url: string): string {
  if (!url || /^https?:\/\//i.test(url)) return url;
  return `http://${url}`;
}

export function queryString(params: readonly KeyValuePair[], resolve: Resolve): string {
  return params
    .filter((p) => p.enabled && p.key)
    .map((p) => `${encodeURIComponent(resolve(p.key))}=${encodeURIComponent(resolve(p.value))}`)
    .join('&');
}

export function appendQuery(url: string, query: string): string {
  if (!query) return url;
  return `${url}${url.includes('?') ? '&' : '?'}${query}`;
}

/**
 * Enabled headers with values filled in (a later header of the same key wins), then the content
 * type: always the SOAP one in "soap" mode, JSON's when the body is JSON and none is set.
 */
export function buildHeaders(request: ApiRequest, resolve: Resolve): [string, string][] {
  const map = new Map<string, string>();
  for (const h of request.headers) {
    if (h.enabled && h.key) map.set(h.key, resolve(h.value));
  }
  if (request.mode === 'soap') {
    map.set('Content-Type', SOAP_CONTENT_TYPE);
  } else if (request.body.type === 'json' && !map.has('Content-Type')) {
    map.set('Content-Type', 'application/json');
  }
  return [...map.entries()];
}

export function buildBody(request: ApiRequest, resolve: Resolve): string | null {
  if (!BODY_METHODS.has(request.method.toUpperCase())) return null;
  if (request.body.type === 'none' || !request.body.content) return null;
  return resolve(request.body.content);
}

export function prepareRequest(request: ApiRequest, resolve: Resolve): PreparedRequest {
  const base = withScheme(resolve(request.url));
  return {
    method: request.method.toUpperCase(),
    url: appendQuery(base, queryString(request.queryParams, resolve)),
    headers: buildHeaders(request, resolve),
    body: buildBody(request, resolve),
  };
}

/** "Key: Value" lines of the enabled pairs, as the bulk editors show them. */
export function formatBulkPairs(pairs: readonly KeyValuePair[]): string {
  return pairs
    .filter((p) => p.enabled)
    .map((p) => `${p.key}: ${p.value}`)
    .join('\n');
}

/**
 * Reads bulk-edited lines: each line with a ":" after at least one character gives a trimmed key
 * (which must not be empty) and the trimmed rest as value; other lines are dropped.
 */
export function parseBulkPairs(text: string): KeyValuePair[] {
  const pairs: KeyValuePair[] = [];
  for (const line of text.split(/\r?\n/)) {
    const colon = line.indexOf(':');
    if (colon < 1) continue;
    const key = line.slice(0, colon).trim();
    if (!key) continue;
    pairs.push({ key, value: line.slice(colon + 1).trim(), enabled: true });
  }
  return pairs;
}
