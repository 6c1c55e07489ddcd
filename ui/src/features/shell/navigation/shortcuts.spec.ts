import { shortcutDisplay, shortcutFromEvent } from './shortcuts';

const press = (
  key: string,
  mods: Partial<Record<'ctrl' | 'meta' | 'alt' | 'shift', boolean>> = {},
) => ({
  key,
  ctrlKey: !!mods.ctrl,
  metaKey: !!mods.meta,
  altKey: !!mods.alt,
  shiftKey: !!mods.shift,
});

describe('shortcut strings', () => {
  it.each([
    ['Ctrl+Shift+V', press('V', { ctrl: true, shift: true }), 'Control.Shift.v'],
    ['Meta counts as Control', press('k', { meta: true }), 'Control.k'],
    [
      'fixed order whatever is held',
      press('x', { shift: true, alt: true, ctrl: true }),
      'Control.Alt.Shift.x',
    ],
    ['bare key', press('F2'), 'f2'],
    ['Alt alone with a key', press('1', { alt: true }), 'Alt.1'],
    ['modifier alone', press('Control', { ctrl: true }), null],
    ['Shift alone', press('Shift', { shift: true }), null],
    ['Meta alone', press('Meta', { meta: true }), null],
  ])('%s', (_, e, expected) => {
    expect(shortcutFromEvent(e)).toBe(expected);
  });

  it.each([
    ['Control.Shift.v', 'CTRL SHIFT V'],
    ['Control.k', 'CTRL K'],
    ['Control.Alt.Shift.x', 'CTRL ALT SHIFT X'],
    ['Alt.ArrowUp', 'ALT ARROW UP'],
    ['f2', 'F2'],
  ])('%s displays as %s', (shortcut, shown) => {
    expect(shortcutDisplay(shortcut)).toBe(shown);
  });
});
