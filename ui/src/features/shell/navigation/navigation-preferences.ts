import {
  ActionShortcut,
  FEEDBACK_ACTION,
  NavigationItem,
  PINNED_LAST,
  defaultActionShortcuts,
  defaultNavigationItems,
} from './navigation-items';

export const NAVIGATION_PREFERENCES_KEY = 'nodara-navigation-preferences';
export const ACTION_SHORTCUTS_PREFERENCES_KEY = 'nodara-action-shortcuts-preferences';

const isPinned = (id: string) => (PINNED_LAST as readonly string[]).includes(id);

function savedEntries(raw: string | null): Record<string, unknown>[] {
  if (raw === null) return [];
  const parsed: unknown = JSON.parse(raw);
  if (!Array.isArray(parsed)) throw new Error('not a list');
  return parsed.filter(
    (e): e is Record<string, unknown> =>
      !!e && typeof e === 'object' && typeof e['id'] === 'string',
  );
}

/** Puts "feedback" then "settings" at the end, keeping the order of the rest. */
export function withPinnedLast(items: NavigationItem[]): NavigationItem[] {
  const movable = items.filter((i) => !isPinned(i.id));
  const pinned = PINNED_LAST.map((id) => items.find((i) => i.id === id)).filter(
    (i): i is NavigationItem => !!i,
  );
  return [...movable, ...pinned];
}

/**
 * The saved item list overlaid on the defaults: unknown ids and "search" are dropped, missing
 * defaults appended, "feedback" and "settings" end the list and "settings" is always visible.
 */
export function loadNavigationItems(raw: string | null): NavigationItem[] {
  const defaults = defaultNavigationItems();
  let saved: Record<string, unknown>[];
  try {
    saved = savedEntries(raw);
  } catch {
    console.error('Failed to parse navigation preferences');
    saved = [];
  }
  const seen = new Set<string>();
  const items: NavigationItem[] = [];
  for (const entry of saved) {
    const id = entry['id'] as string;
    const base = defaults.find((d) => d.id === id);
    if (id === 'search' || !base || seen.has(id)) continue;
    seen.add(id);
    items.push({ ...base, ...entry, id } as NavigationItem);
  }
  for (const d of defaults) if (!seen.has(d.id)) items.push(d);
  return withPinnedLast(items).map((i) => (i.id === 'settings' ? { ...i, visible: true } : i));
}

/** The saved action list overlaid on the defaults, without the feedback pseudo-action. */
export function loadActionShortcuts(raw: string | null): ActionShortcut[] {
  const defaults = defaultActionShortcuts();
  let saved: Record<string, unknown>[];
  try {
    saved = savedEntries(raw);
  } catch {
    console.error('Failed to parse action shortcuts preferences');
    saved = [];
  }
  const overlaid = new Map<string, ActionShortcut>();
  for (const entry of saved) {
    const id = entry['id'] as string;
    const base = defaults.find((d) => d.id === id);
    if (id === FEEDBACK_ACTION || !base) continue;
    overlaid.set(id, { ...base, ...entry, id } as ActionShortcut);
  }
  return defaults.map((d) => overlaid.get(d.id) ?? d);
}

/**
 * Drag reorder over the list as displayed. "feedback" and "settings" never move; dropping on one
 * of them puts the dragged item at the end of the movable items when the target is the last
 * displayed row, else at their front.
 */
export function reorderItems(
  displayed: NavigationItem[],
  from: number,
  to: number,
): NavigationItem[] {
  const dragged = displayed[from];
  const target = displayed[to];
  if (!dragged || !target || from === to || isPinned(dragged.id)) return displayed;
  const movable = displayed.filter((i) => !isPinned(i.id) && i.id !== dragged.id);
  const pinned = displayed.filter((i) => isPinned(i.id));
  if (isPinned(target.id)) {
    const atEnd = to === displayed.length - 1;
    return atEnd ? [...movable, dragged, ...pinned] : [dragged, ...movable, ...pinned];
  }
  const at = movable.findIndex((i) => i.id === target.id);
  movable.splice(to > from ? at + 1 : at, 0, dragged);
  return [...movable, ...pinned];
}
