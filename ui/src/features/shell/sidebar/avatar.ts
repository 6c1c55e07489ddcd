/**
 * A generated avatar for a user id (or "Dev"), drawn locally as an SVG data URL so that a broken
 * avatar never reaches out to another service.
 */
export function avatarFallback(id: string | null | undefined): string {
  const seed = id || 'Dev';
  let hash = 0;
  for (const ch of seed) hash = (hash * 31 + ch.charCodeAt(0)) >>> 0;
  const hue = hash % 360;
  const letter = (seed.match(/[a-z0-9]/i)?.[0] ?? 'D').toUpperCase();
  const svg =
    `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 40 40">` +
    `<rect width="40" height="40" rx="20" fill="hsl(${hue} 55% 45%)"/>` +
    `<text x="20" y="26" font-family="sans-serif" font-size="18" fill="#fff" text-anchor="middle">${letter}</text></svg>`;
  return `data:image/svg+xml,${encodeURIComponent(svg)}`;
}
