/** The parts of a key press that make a shortcut. */
export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

const MODIFIER_KEYS = new Set(['Control', 'Meta', 'Alt', 'Shift', 'AltGraph', 'OS']);

/**
 * "Control", "Alt", "Shift" in that order, then the key in lower case, joined by "." (the bare
 * key without modifiers); null for a press of a modifier alone. The platform's meta key counts as
 * Control.
 */
export function shortcutFromEvent(e: KeyPress): string | null {
  if (!e.key || MODIFIER_KEYS.has(e.key)) return null;
  const parts: string[] = [];
  if (e.ctrlKey || e.metaKey) parts.push('Control');
  if (e.altKey) parts.push('Alt');
  if (e.shiftKey) parts.push('Shift');
  parts.push(e.key.toLowerCase());
  return parts.join('.');
}

export function hasModifier(shortcut: string): boolean {
  return /^(Control|Alt|Shift)\./.test(shortcut);
}

/** "Control.Shift.v" → "CTRL SHIFT V". */
export function shortcutDisplay(shortcut: string): string {
  return shortcut
    .replace(/Control/g, 'Ctrl')
    .replace(/\./g, ' ')
    .replace(/([A-Z])/g, ' $1')
    .trim()
    .replace(/\s+/g, ' ')
    .toUpperCase();
}

export function sameShortcut(a: string | undefined | null, b: string | undefined | null): boolean {
  return !!a && !!b && a.toLowerCase() === b.toLowerCase();
}
