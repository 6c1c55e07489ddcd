/** Who is signed in, as read from the session token's claims. */
export interface SessionUser {
  id: string;
  email: string;
  name: string;
  avatarUrl: string | null;
  provider: string;
  globalRole: string;
}

function decodeBase64Url(segment: string): string {
  const b64 = segment.replace(/-/g, '+').replace(/_/g, '/');
  const padded = b64 + '='.repeat((4 - (b64.length % 4)) % 4);
  const bin = atob(padded);
  const bytes = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
  return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
}

/**
 * Reads the claims of a session token (no signature or expiry check: the service does that
 * and answers 401). Throws when the token cannot be decoded or names no subject.
 */
export function sessionUserFromToken(token: string): SessionUser {
  const parts = token.split('.');
  if (parts.length !== 3 || !parts[1]) throw new Error('malformed session token');
  const claims = JSON.parse(decodeBase64Url(parts[1])) as Record<string, unknown>;
  if (!claims || typeof claims !== 'object' || Array.isArray(claims)) {
    throw new Error('malformed session token');
  }
  const text = (v: unknown) => (typeof v === 'string' ? v : v == null ? '' : String(v));
  const id = text(claims['sub']);
  if (!id) throw new Error('session token names no user');
  return {
    id,
    email: text(claims['email']),
    name: text(claims['name']),
    avatarUrl: typeof claims['avatar_url'] === 'string' ? claims['avatar_url'] : null,
    provider: text(claims['provider']) || 'github',
    globalRole: text(claims['global_role']) || 'user',
  };
}
