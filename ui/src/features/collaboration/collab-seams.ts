import { InjectionToken } from '@angular/core';

/**
 * The collaboration module reaches the rest of the application only through these values, which
 * the application registers at start-up. Every one is optional: without the base address or the
 * token nothing that needs the service runs, and without a current user everything stays empty.
 */

/** The active service base address. */
export const NODARA_COLLAB_API_BASE_URL = new InjectionToken<() => string | null>(
  'NODARA_COLLAB_API_BASE_URL',
);

/** The session token, read asynchronously. */
export const NODARA_COLLAB_AUTH_TOKEN = new InjectionToken<() => Promise<string | null>>(
  'NODARA_COLLAB_AUTH_TOKEN',
);

/** The signed-in user, or null. Reading a signal here lets the module follow sign-in and sign-out. */
export const NODARA_COLLAB_CURRENT_USER = new InjectionToken<() => { id: string } | null>(
  'NODARA_COLLAB_CURRENT_USER',
);

/** The web view's fetch function. */
export const NODARA_COLLAB_HTTP_FETCH = new InjectionToken<typeof fetch>(
  'NODARA_COLLAB_HTTP_FETCH',
);
