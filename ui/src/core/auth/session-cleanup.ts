import { InjectionToken, Provider, Type } from '@angular/core';

/** Something a feature forgets when the user signs out (browser keys, caches, open files). */
export interface SessionCleanup {
  clear(): void | Promise<void>;
}

/**
 * Every feature's logout clean-up. `AuthService` runs them all at logout, so it never needs to
 * know which keys or stores another feature keeps.
 */
export const SESSION_CLEANUP = new InjectionToken<readonly SessionCleanup[]>('SESSION_CLEANUP');

/**
 * Registers logout clean-ups: a class is resolved from the injector (so a service can clean up
 * after itself), a plain object is used as it is.
 */
export function provideSessionCleanup(
  ...cleanups: readonly (Type<SessionCleanup> | SessionCleanup)[]
): Provider[] {
  return cleanups.map((cleanup) =>
    typeof cleanup === 'function'
      ? { provide: SESSION_CLEANUP, useExisting: cleanup, multi: true }
      : { provide: SESSION_CLEANUP, useValue: cleanup, multi: true },
  );
}

/** A clean-up that removes the given browser-storage keys. */
export function browserKeysCleanup(...keys: readonly string[]): SessionCleanup {
  return {
    clear() {
      try {
        keys.forEach((k) => localStorage.removeItem(k));
      } catch {
        // Storage unavailable: nothing to remove.
      }
    },
  };
}
