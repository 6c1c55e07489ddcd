import { signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { AuthService } from '../../../core/auth/auth.service';
import { PlatformService } from '../../../core/native/platform.service';
import { ToastService } from '../../../core/toast/toast.service';
import { NAVIGATION_PREFERENCES_KEY } from './navigation-preferences';
import { ACTION_SHORTCUT_EVENT, NAV_SHORTCUT_EVENT, NavigationService } from './navigation.service';

const key = (k: string, mods: Partial<KeyboardEventInit> = {}) =>
  new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true, ...mods });

describe('NavigationService', () => {
  const configure = () =>
    TestBed.configureTestingModule({
      providers: [{ provide: AuthService, useValue: { currentUser: signal(null) } }],
    });
  beforeEach(configure);
  afterEach(() => localStorage.clear());

  function raised(): { nav: string[]; action: string[]; stop(): void } {
    const seen = { nav: [] as string[], action: [] as string[], stop: () => undefined };
    const onNav = (e: Event) => seen.nav.push((e as CustomEvent<string>).detail);
    const onAction = (e: Event) => seen.action.push((e as CustomEvent<string>).detail);
    window.addEventListener(NAV_SHORTCUT_EVENT, onNav);
    window.addEventListener(ACTION_SHORTCUT_EVENT, onAction);
    seen.stop = () => {
      window.removeEventListener(NAV_SHORTCUT_EVENT, onNav);
      window.removeEventListener(ACTION_SHORTCUT_EVENT, onAction);
    };
    return seen;
  }

  it('raises item shortcuts before action shortcuts and suppresses the key', () => {
    TestBed.inject(NavigationService);
    const seen = raised();
    const vault = key('V', { ctrlKey: true, shiftKey: true });
    document.dispatchEvent(vault);
    const search = key('k', { metaKey: true });
    document.dispatchEvent(search);
    const plain = key('k');
    document.dispatchEvent(plain);
    seen.stop();
    expect(seen.nav).toEqual(['vault']);
    expect(seen.action).toEqual(['workspace.search-projects']);
    expect([vault.defaultPrevented, search.defaultPrevented, plain.defaultPrevented]).toEqual([
      true,
      true,
      false,
    ]);
  });

  it('leaves keys alone while typing and on a phone', () => {
    TestBed.inject(NavigationService);
    const seen = raised();
    const input = document.createElement('input');
    document.body.appendChild(input);
    input.dispatchEvent(key('v', { ctrlKey: true, shiftKey: true }));
    input.remove();
    TestBed.inject(PlatformService).isMobile.set(true);
    document.dispatchEvent(key('v', { ctrlKey: true, shiftKey: true }));
    seen.stop();
    expect(seen.nav).toEqual([]);
  });

  it('does not offer the admin panel shortcut to a non-staff user', () => {
    const nav = TestBed.inject(NavigationService);
    nav.capture('item', 'admin-dashboard', key('a', { ctrlKey: true, altKey: true }));
    const seen = raised();
    document.dispatchEvent(key('a', { ctrlKey: true, altKey: true }));
    seen.stop();
    expect(seen.nav).toEqual([]);
  });

  it('captures, refuses conflicts with a toast, clears, ignores bare keys and keeps it all', () => {
    const nav = TestBed.inject(NavigationService);
    const toasts = TestBed.inject(ToastService);
    expect(nav.capture('item', 'git', key('g'))).toBe('ignored');
    expect(nav.capture('item', 'git', key('G', { ctrlKey: true, shiftKey: true }))).toBe('stored');
    expect(nav.items().find((i) => i.id === 'git')).toMatchObject({
      shortcut: 'Control.Shift.g',
      extraBadge: 'CTRL SHIFT G',
    });
    expect(
      nav.capture(
        'action',
        'workspace.search-projects',
        key('M', { ctrlKey: true, shiftKey: true }),
      ),
    ).toBe('conflict');
    expect(nav.capture('item', 'docker', key('s', { ctrlKey: true }))).toBe('conflict');
    expect(toasts.toasts().map((t) => [t.title, t.message])).toEqual([
      ['Shortcut Conflict', 'Shortcut "CTRL SHIFT M" is already assigned to "Temp Mail".'],
      ['Shortcut Conflict', 'Shortcut "CTRL S" is already assigned to "Save Active Request".'],
    ]);
    expect(nav.capture('item', 'vault', key('Backspace'))).toBe('cleared');
    expect(nav.items().find((i) => i.id === 'vault')?.shortcut).toBe('');

    nav.capture('action', 'workspace.search-projects', key('p', { ctrlKey: true }));
    nav.resetAction('workspace.search-projects');
    expect(nav.actions()[1]).toMatchObject({ shortcut: 'Control.k', extraBadge: 'CTRL K' });

    nav.toggleVisibility('settings');
    nav.toggleVisibility('docker');
    nav.reorder(1, 0);
    const saved = JSON.parse(localStorage.getItem(NAVIGATION_PREFERENCES_KEY)!);
    TestBed.resetTestingModule();
    configure();
    const again = TestBed.inject(NavigationService);
    expect(again.items()).toEqual(saved);
    expect(
      again
        .items()
        .slice(0, 2)
        .map((i) => i.id),
    ).toEqual(['git', 'toolbox']);
    expect(again.items().find((i) => i.id === 'docker')?.visible).toBe(false);
    expect(again.items().find((i) => i.id === 'settings')?.visible).toBe(true);
    expect(again.items().find((i) => i.id === 'git')?.shortcut).toBe('Control.Shift.g');
    expect(again.items().find((i) => i.id === 'vault')?.shortcut).toBe('');
  });
});
