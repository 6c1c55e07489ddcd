import { effect, untracked } from '@angular/core';

const STAFF_ROLES = new Set(['owner', 'admin', 'supervisor', 'moderator']);

/** The global role: the profile's first, else the session user's, else "user". */
export function globalRole(profileRole?: string | null, sessionRole?: string | null): string {
  return (profileRole || sessionRole || 'user').toLowerCase();
}

export function isStaffRole(role: string | null | undefined): boolean {
  return STAFF_ROLES.has((role ?? '').toLowerCase());
}

/** Keeps the admin panel for staff: anyone else who lands there is sent home. */
export function installStaffGuard(
  layout: { activeView: () => string; setActiveView(view: string): void },
  isStaff: () => boolean,
): void {
  effect(() => {
    if (layout.activeView() === 'admin-dashboard' && !isStaff()) {
      untracked(() => layout.setActiveView('home'));
    }
  });
}
