/** The version fixed in this build; the desktop shell reports the same number at run time. */
export const BUILD_VERSION = '1.0.3';

/** Shown while the running version is not known yet. */
export const UNKNOWN_VERSION = '…';

export type Channel = 'stable' | 'beta';

/** Major, minor and patch as this product reads them, or null when no major number leads. */
export function versionParts(version: string): [number, number, number] | null {
  const parts = version.trim().replace(/^v/i, '').split('.');
  const read = (part: string | undefined) => {
    const digits = /^\d+/.exec(part ?? '');
    return digits ? Number(digits[0]) : null;
  };
  const major = read(parts[0]);
  if (major === null) return null;
  return [major, read(parts[1]) ?? 0, read(parts[2]) ?? 0];
}

/**
 * Whether `a` is strictly newer than `b` by major, minor and patch; a suffix such as "-beta" does
 * not count, so "1.0.4-beta" is newer than "1.0.3" but not than "1.0.4".
 */
export function semverIsNewer(a: string, b: string): boolean {
  const left = versionParts(a) ?? [0, 0, 0];
  const right = versionParts(b) ?? [0, 0, 0];
  for (let i = 0; i < 3; i++) {
    if (left[i] !== right[i]) return left[i] > right[i];
  }
  return false;
}

/**
 * Whether `offered` is an upgrade of the running version. An unknown or unreadable running version
 * would read as 0.0.0 and make any release look newer, and an unreadable offer is no release: in
 * both cases nothing is offered.
 */
export function isUpgrade(offered: string, running: string): boolean {
  if (running === UNKNOWN_VERSION || !versionParts(running) || !versionParts(offered)) return false;
  return semverIsNewer(offered, running);
}

/** "1.0.4-beta" reads "1.0.4 Beta"; other versions are shown as they are. */
export function displayVersion(version: string): string {
  return version.replace(/-beta/i, ' Beta');
}

/** The channel the running version belongs to. */
export function channelOf(
  current: string,
  latestStable: string | null,
  latestBeta: string | null,
): Channel {
  if (/beta/i.test(current)) return 'beta';
  if (latestStable !== null && current === latestStable) return 'stable';
  if (latestBeta !== null && current === latestBeta) return 'beta';
  if (latestStable !== null && semverIsNewer(current, latestStable)) return 'beta';
  return 'stable';
}

/** A version as the seen marker keeps it: no leading "v", nothing from the first "-". */
export function seenForm(version: string): string {
  return version.trim().replace(/^v/i, '').split('-')[0];
}

export interface VersionFile {
  app: string;
  beta: string | null;
}

/** Reads the product site's version file; anything without a textual `app` is malformed. */
export function parseVersionFile(text: string): VersionFile {
  let body: unknown;
  try {
    body = JSON.parse(text);
  } catch {
    throw new Error('Malformed version.json');
  }
  const record = body && typeof body === 'object' ? (body as Record<string, unknown>) : {};
  const app = record['app'];
  if (typeof app !== 'string' || !app.trim()) throw new Error('Malformed version.json');
  const beta = record['beta'];
  return { app: app.trim(), beta: typeof beta === 'string' && beta.trim() ? beta.trim() : null };
}
