import { BuildSettings } from '../../environments/build-settings';

/** The product web site's discovery document. */
export interface DiscoveryDocument {
  version: string | number;
  primary: string;
  fallbacks?: string[];
}

export function trimTrailingSlashes(url: string): string {
  return url.replace(/\/+$/, '');
}

/** In production an API base must be https on the product domain (or a subdomain of it). */
export function isAcceptableEndpoint(url: string, settings: BuildSettings): boolean {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return false;
  }
  if (!settings.production) return parsed.protocol === 'https:' || parsed.protocol === 'http:';
  const host = parsed.hostname.toLowerCase();
  const domain = settings.productDomain.toLowerCase();
  return parsed.protocol === 'https:' && (host === domain || host.endsWith('.' + domain));
}

/** Which API bases a discovery document may name. */
export type EndpointRule = (url: string) => boolean;

export const productRule =
  (settings: BuildSettings): EndpointRule =>
  (url) =>
    isAcceptableEndpoint(url, settings);

/** A local discovery document may only name services on this machine. */
export const loopbackRule: EndpointRule = (url) => loopbackOverride(url) !== null;

/** A document without `version` or `primary` (or whose primary breaks the endpoint rule) is null. */
export function parseDiscovery(raw: unknown, accept: EndpointRule): DiscoveryDocument | null {
  if (!raw || typeof raw !== 'object') return null;
  const doc = raw as Record<string, unknown>;
  const version = doc['version'];
  const primary = doc['primary'];
  if (version === undefined || version === null || version === '') return null;
  if (typeof version !== 'string' && typeof version !== 'number') return null;
  if (typeof primary !== 'string' || !primary) return null;
  if (!accept(trimTrailingSlashes(primary))) return null;
  const fallbacks = Array.isArray(doc['fallbacks'])
    ? (doc['fallbacks'] as unknown[]).filter((f): f is string => typeof f === 'string' && !!f)
    : [];
  return { version, primary, fallbacks };
}

/** Primary, then the document's fallbacks, then the extra fallbacks not yet listed. */
export function endpointsFromDiscovery(
  doc: DiscoveryDocument,
  accept: EndpointRule,
  extraFallbacks: readonly string[] = [],
): string[] {
  const list: string[] = [];
  const add = (url: string) => {
    const clean = trimTrailingSlashes(url);
    if (clean && !list.includes(clean) && accept(clean)) list.push(clean);
  };
  add(doc.primary);
  (doc.fallbacks ?? []).forEach(add);
  extraFallbacks.forEach(add);
  return list;
}

export function buildEndpoints(settings: BuildSettings): string[] {
  const list: string[] = [];
  for (const url of [settings.apiUrl, ...settings.apiFallbacks]) {
    const clean = trimTrailingSlashes(url);
    if (clean && !list.includes(clean) && isAcceptableEndpoint(clean, settings)) list.push(clean);
  }
  return list;
}

const LOOPBACK_ORIGIN = /^https?:\/\/(127\.0\.0\.1|\[::1\]|localhost)(:\d{1,5})?\/?$/i;
// No user info, query or fragment; no backslash, which some URL parsers read as a slash.
const LOOPBACK_URL = /^https?:\/\/(127\.0\.0\.1|\[::1\]|localhost)(:\d{1,5})?(\/[^?#\\\s]*)?$/i;

/**
 * The host's local service address (`__NODARA_SHELL__.config.apiUrl`) as a base URL, or null.
 * The host accepts only loopback origins; anything else is ignored here as well, so a page
 * setting can never point the session at another machine.
 */
export function loopbackOverride(value: unknown): string | null {
  if (typeof value !== 'string' || !LOOPBACK_ORIGIN.test(value)) return null;
  return trimTrailingSlashes(value.toLowerCase());
}

/**
 * The host's local discovery document address (`__NODARA_SHELL__.config.discoveryUrl`), or null
 * when it is not an http(s) URL on this machine.
 */
export function loopbackDiscoveryUrl(value: unknown): string | null {
  return typeof value === 'string' && LOOPBACK_URL.test(value) ? value : null;
}
