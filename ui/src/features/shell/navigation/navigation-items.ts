import { shortcutDisplay } from './shortcuts';

export interface NavigationItem {
  id: string;
  label: string;
  tooltip: string;
  /** A lucide icon name. */
  iconPath: string;
  iconClass: string;
  visible: boolean;
  shortcut?: string;
  extraBadge?: string;
  showShortcut?: boolean;
}

export interface ActionShortcut {
  id: string;
  category: string;
  label: string;
  description: string;
  defaultShortcut: string;
  shortcut: string;
  extraBadge: string;
  iconPath: string;
}

/** Items that never move when the list is reordered: they end the list. */
export const PINNED_LAST = ['feedback', 'settings'] as const;
export const FEEDBACK_ACTION = 'system.feedback';
export const FEEDBACK_DEFAULT_SHORTCUT = 'Control.Shift.f';
export const FEEDBACK_DEFAULT_BADGE = 'CTRL SHIFT F';

const item = (
  id: string,
  label: string,
  tooltip: string,
  iconPath: string,
  shortcut?: string,
  extraBadge?: string,
): NavigationItem => ({
  id,
  label,
  tooltip,
  iconPath,
  iconClass: `nav-${id}`,
  visible: true,
  ...(shortcut ? { shortcut, extraBadge: extraBadge ?? shortcutDisplay(shortcut) } : {}),
});

export function defaultNavigationItems(): NavigationItem[] {
  return [
    item('toolbox', 'Dev Toolbox', 'Dev Toolbox', 'wrench'),
    item('git', 'Source Control', 'Source Control', 'git-branch'),
    item('chat', 'Collaboration Hub', 'Collaboration Hub', 'message-square'),
    item('docker', 'Docker Dashboard', 'Docker Manager', 'container'),
    item('api-client', 'API Explorer', 'API Explorer', 'send'),
    item('vault', 'Dev Vault', 'Dev Secrets & Password Vault', 'key-round', 'Control.Shift.v'),
    item('tempmail', 'Temp Mail', 'Disposable Email Inboxes', 'mail', 'Control.Shift.m'),
    item('admin-dashboard', 'Admin Panel', 'Admin Panel', 'shield'),
    item(
      'feedback',
      'Feedback',
      'Feedback',
      'message-circle',
      FEEDBACK_DEFAULT_SHORTCUT,
      FEEDBACK_DEFAULT_BADGE,
    ),
    item('settings', 'Settings', 'Settings', 'settings'),
  ];
}

export function defaultActionShortcuts(): ActionShortcut[] {
  return [
    {
      id: 'api-client.save-request',
      category: 'API Explorer',
      label: 'Save Active Request',
      description: 'Save the request open in the API Explorer.',
      defaultShortcut: 'Control.s',
      shortcut: 'Control.s',
      extraBadge: 'CTRL S',
      iconPath: 'send',
    },
    {
      id: 'workspace.search-projects',
      category: 'Workspaces',
      label: 'Search Projects',
      description: 'Open the project search.',
      defaultShortcut: 'Control.k',
      shortcut: 'Control.k',
      extraBadge: 'CTRL K',
      iconPath: 'search',
    },
  ];
}
