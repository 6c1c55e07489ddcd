import { DOCUMENT } from '@angular/common';
import { DestroyRef, Injectable, computed, inject, signal } from '@angular/core';
import { AuthService } from '../../../core/auth/auth.service';
import { PlatformService } from '../../../core/native/platform.service';
import { ToastService } from '../../../core/toast/toast.service';
import { SHELL_PROFILE } from '../shell-ports';
import { globalRole, isStaffRole } from '../layout/staff';
import {
  ActionShortcut,
  FEEDBACK_ACTION,
  FEEDBACK_DEFAULT_BADGE,
  FEEDBACK_DEFAULT_SHORTCUT,
  NavigationItem,
  defaultActionShortcuts,
} from './navigation-items';
import {
  ACTION_SHORTCUTS_PREFERENCES_KEY,
  NAVIGATION_PREFERENCES_KEY,
  loadActionShortcuts,
  loadNavigationItems,
  reorderItems,
} from './navigation-preferences';
import { hasModifier, sameShortcut, shortcutDisplay, shortcutFromEvent } from './shortcuts';

export const NAV_SHORTCUT_EVENT = 'nodara-nav-shortcut';
export const ACTION_SHORTCUT_EVENT = 'nodara-action-shortcut';

/** Outcome of capturing a key press for a shortcut in the navigation settings. */
export type CaptureResult = 'stored' | 'cleared' | 'ignored' | 'conflict';

function readKey(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function writeKey(key: string, value: unknown): void {
  try {
    localStorage.setItem(key, JSON.stringify(value));
  } catch (e) {
    console.error('[NavigationService] Failed to save preferences', e);
  }
}

function isTyping(target: EventTarget | null): boolean {
  const el = target as HTMLElement | null;
  if (!el || typeof el.tagName !== 'string') return false;
  return el.tagName === 'INPUT' || el.tagName === 'TEXTAREA' || el.isContentEditable;
}

/** The navigation items and action shortcuts, their saved preferences and the global key handler. */
@Injectable({ providedIn: 'root' })
export class NavigationService {
  private readonly platform = inject(PlatformService);
  private readonly auth = inject(AuthService);
  private readonly profile = inject(SHELL_PROFILE);
  private readonly toasts = inject(ToastService);
  private readonly document = inject(DOCUMENT);

  readonly items = signal<NavigationItem[]>(
    loadNavigationItems(readKey(NAVIGATION_PREFERENCES_KEY)),
  );
  readonly actions = signal<ActionShortcut[]>(
    loadActionShortcuts(readKey(ACTION_SHORTCUTS_PREFERENCES_KEY)),
  );
  /** While editing, hidden items are listed too. */
  readonly editMode = signal(false);

  readonly isStaff = computed(() =>
    isStaffRole(globalRole(this.profile.profile().globalRole, this.auth.currentUser()?.globalRole)),
  );
  /** The items this user may see at all: the admin panel only for staff. */
  readonly offeredItems = computed(() =>
    this.items().filter((i) => i.id !== 'admin-dashboard' || this.isStaff()),
  );
  readonly visibleItems = computed(() => this.offeredItems().filter((i) => i.visible));

  readonly feedbackShortcut = computed(
    () => this.items().find((i) => i.id === 'feedback')?.shortcut || FEEDBACK_DEFAULT_SHORTCUT,
  );
  readonly feedbackBadge = computed(() => {
    const item = this.items().find((i) => i.id === 'feedback');
    return (
      item?.extraBadge || (item?.shortcut ? shortcutDisplay(item.shortcut) : FEEDBACK_DEFAULT_BADGE)
    );
  });
  readonly searchBadge = computed(
    () => this.actions().find((a) => a.id === 'workspace.search-projects')?.extraBadge || 'CTRL K',
  );

  constructor() {
    const onKey = (e: KeyboardEvent) => this.onKeyDown(e);
    this.document.addEventListener('keydown', onKey);
    inject(DestroyRef).onDestroy(() => this.document.removeEventListener('keydown', onKey));
  }

  /** Raises the navigation or action event for a global shortcut. */
  onKeyDown(e: KeyboardEvent): void {
    if (this.platform.isMobile() || isTyping(e.target)) return;
    const pressed = shortcutFromEvent(e);
    if (!pressed) return;
    const item = this.offeredItems().find((i) => sameShortcut(i.shortcut, pressed));
    if (item) {
      e.preventDefault();
      window.dispatchEvent(new CustomEvent(NAV_SHORTCUT_EVENT, { detail: item.id }));
      return;
    }
    const action = this.actions().find((a) => sameShortcut(a.shortcut, pressed));
    if (action) {
      e.preventDefault();
      window.dispatchEvent(new CustomEvent(ACTION_SHORTCUT_EVENT, { detail: action.id }));
    }
  }

  setItems(items: NavigationItem[]): void {
    this.items.set(items);
    writeKey(NAVIGATION_PREFERENCES_KEY, items);
  }

  setActions(actions: ActionShortcut[]): void {
    this.actions.set(actions);
    writeKey(ACTION_SHORTCUTS_PREFERENCES_KEY, actions);
  }

  toggleVisibility(id: string): void {
    if (id === 'settings') return;
    this.setItems(this.items().map((i) => (i.id === id ? { ...i, visible: !i.visible } : i)));
  }

  toggleShortcutShown(id: string): void {
    this.setItems(
      this.items().map((i) => (i.id === id ? { ...i, showShortcut: i.showShortcut === false } : i)),
    );
  }

  reorder(from: number, to: number): void {
    this.setItems(reorderItems(this.items(), from, to));
  }

  /** Who already holds a shortcut, other than the entry being edited. */
  private holderOf(shortcut: string, exceptId: string): string | null {
    const item = this.items().find((i) => i.id !== exceptId && sameShortcut(i.shortcut, shortcut));
    if (item) return item.label;
    const action = this.actions().find(
      (a) => a.id !== exceptId && sameShortcut(a.shortcut, shortcut),
    );
    return action?.label ?? null;
  }

  /** Captures a key press as the shortcut of a navigation item or an action. */
  capture(kind: 'item' | 'action', id: string, e: KeyPress): CaptureResult {
    if (e.key === 'Backspace' || e.key === 'Delete') {
      this.assign(kind, id, undefined);
      return 'cleared';
    }
    const pressed = shortcutFromEvent(e);
    if (!pressed || !hasModifier(pressed)) return 'ignored';
    const holder = this.holderOf(pressed, id);
    if (holder !== null) {
      this.toasts.showError(
        'Shortcut Conflict',
        `Shortcut "${shortcutDisplay(pressed)}" is already assigned to "${holder}".`,
      );
      return 'conflict';
    }
    this.assign(kind, id, pressed);
    return 'stored';
  }

  resetAction(id: string): void {
    const base = defaultActionShortcuts().find((a) => a.id === id);
    if (!base) return;
    this.setActions(
      this.actions().map((a) =>
        a.id === id ? { ...a, shortcut: base.defaultShortcut, extraBadge: base.extraBadge } : a,
      ),
    );
  }

  private assign(kind: 'item' | 'action', id: string, shortcut: string | undefined): void {
    const badge = shortcut ? shortcutDisplay(shortcut) : '';
    if (kind === 'item') {
      // An empty text, not a missing one: a cleared shortcut must not fall back to its default.
      this.setItems(
        this.items().map((i) =>
          i.id === id ? { ...i, shortcut: shortcut ?? '', extraBadge: badge } : i,
        ),
      );
    } else {
      this.setActions(
        this.actions().map((a) =>
          a.id === id ? { ...a, shortcut: shortcut ?? '', extraBadge: badge } : a,
        ),
      );
    }
  }

  /** The feedback pseudo-action resolves to the feedback item's shortcut. */
  isFeedbackShortcut(e: KeyPress): boolean {
    return sameShortcut(shortcutFromEvent(e), this.feedbackShortcut());
  }
}

type KeyPress = Parameters<typeof shortcutFromEvent>[0];
export { FEEDBACK_ACTION };
