/** What the service says about an account's suspension. */
export interface SuspensionStatus {
  isSuspended: boolean;
  reason: string;
  /** ISO time the suspension ends; absent for a suspension without an end. */
  expiresAt?: string;
}

/**
 * Whether the account is suspended at `now`: a suspension with an end counts until that end;
 * one without an end (the administration view issues such) counts until it is lifted.
 */
export function isSuspendedAt(status: SuspensionStatus | null | undefined, now: number): boolean {
  if (!status?.isSuspended) return false;
  if (status.expiresAt === undefined || status.expiresAt === null || status.expiresAt === '') {
    return true;
  }
  const end = Date.parse(status.expiresAt);
  // An end that cannot be read is no reason to lift the suspension.
  return Number.isNaN(end) || end > now;
}
