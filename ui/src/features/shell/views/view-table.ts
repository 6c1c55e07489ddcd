import { InjectionToken, Type } from '@angular/core';

/** One row of the view table: a component at hand, or one loaded on first display. */
export interface ViewEntry {
  id: string;
  component?: Type<unknown>;
  load?: () => Promise<Type<unknown>>;
  /** Shown beside a spinner while a deferred view loads. */
  placeholder?: string;
}

/** The view shown for an id that is not in the table. */
export const FALLBACK_VIEW = 'workspaces';

export const VIEW_TABLE = new InjectionToken<readonly ViewEntry[]>('VIEW_TABLE');

export function viewFor(table: readonly ViewEntry[], id: string): ViewEntry | undefined {
  return table.find((v) => v.id === id) ?? table.find((v) => v.id === FALLBACK_VIEW);
}
