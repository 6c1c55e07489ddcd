/** "Never", "Just now", "{m}m ago" or "{h}h ago" (whole units, rounded down). */
export function formatLastSync(lastSyncAt: number | null, now: number): string {
  if (lastSyncAt === null) return 'Never';
  const minutes = Math.floor(Math.max(0, now - lastSyncAt) / 60_000);
  if (minutes < 1) return 'Just now';
  if (minutes < 60) return `${minutes}m ago`;
  return `${Math.floor(minutes / 60)}h ago`;
}
