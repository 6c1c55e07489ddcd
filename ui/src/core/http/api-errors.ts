import { HttpErrorResponse } from '@angular/common/http';

export const NETWORK_ERROR = 'Network or server error. Please try again.';

/**
 * The message the user sees for a failed call: the body's `error`, else the first message of the
 * first field in `errors`, else `fallback`.
 */
export function apiErrorMessage(error: unknown, fallback: string): string {
  const body = error instanceof HttpErrorResponse ? (error.error as unknown) : null;
  if (body && typeof body === 'object') {
    const shaped = body as { error?: unknown; errors?: unknown };
    if (typeof shaped.error === 'string' && shaped.error) return shaped.error;
    if (shaped.errors && typeof shaped.errors === 'object') {
      const first = Object.values(shaped.errors as Record<string, unknown>)[0];
      const message = Array.isArray(first) ? first[0] : first;
      if (typeof message === 'string' && message) return message;
    }
  }
  return fallback;
}

export function errorCode(error: unknown): string | null {
  const body = error instanceof HttpErrorResponse ? (error.error as unknown) : null;
  if (body && typeof body === 'object' && typeof (body as { error?: unknown }).error === 'string') {
    return (body as { error: string }).error;
  }
  return null;
}
