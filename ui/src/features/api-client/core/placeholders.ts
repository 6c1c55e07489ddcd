import { EnvironmentVariable } from './api-request.model';

/** Looks up a developer-vault secret by name (case-insensitive); undefined when there is none. */
export type VaultLookup = (name: string) => string | undefined;

const VAULT_PLACEHOLDER = /\{\{vault\.([^}]*)\}\}/g;
const ANY_PLACEHOLDER = /\{\{([^{}]*)\}\}/g;
/** Names the URL highlighter always counts as defined. */
const BUILT_IN_NAMES = new Set(['local_url', 'workspace_name']);

/**
 * Replaces "{{key}}" with the values of the enabled variables, in list order (a value may hold a
 * placeholder that a later variable fills), then "{{vault.NAME}}" with the vault's secret.
 * Keys match literally; values are inserted as they stand. Unmatched placeholders stay.
 */
export function resolvePlaceholders(
  text: string,
  variables: readonly EnvironmentVariable[] | null,
  vault: VaultLookup | null,
): string {
  if (!text) return text;
  let out = text;
  for (const v of variables ?? []) {
    if (!v.enabled || !v.key) continue;
    out = out.split(`{{${v.key}}}`).join(v.value);
  }
  if (!vault || !out.includes('{{vault.')) return out;
  return out.replace(VAULT_PLACEHOLDER, (whole, name: string) => {
    const value = vault(name.trim());
    return value === undefined ? whole : value;
  });
}

export interface UrlSegment {
  text: string;
  /** Set for a placeholder: whether the active environment defines it. */
  placeholder?: 'defined' | 'undefined';
}

/** The URL cut into plain text and placeholders, for the builder's highlight layer. */
export function highlightPlaceholders(
  url: string,
  variables: readonly EnvironmentVariable[] | null,
): UrlSegment[] {
  const defined = new Set(
    (variables ?? []).filter((v) => v.enabled && v.key).map((v) => v.key.trim()),
  );
  const segments: UrlSegment[] = [];
  let last = 0;
  for (const m of url.matchAll(ANY_PLACEHOLDER)) {
    if (m.index > last) segments.push({ text: url.slice(last, m.index) });
    const name = m[1].trim();
    const known = defined.has(name) || BUILT_IN_NAMES.has(name);
    segments.push({ text: m[0], placeholder: known ? 'defined' : 'undefined' });
    last = m.index + m[0].length;
  }
  if (last < url.length) segments.push({ text: url.slice(last) });
  return segments;
}
