export interface SettingsTab {
  id: string;
  label: string;
  icon: string;
}

const TABS: Record<string, SettingsTab> = {
  general: { id: 'general', label: 'General', icon: 'settings' },
  account: { id: 'account', label: 'Account & Security', icon: 'shield' },
  navigation: { id: 'navigation', label: 'Navigation & Shortcuts', icon: 'keyboard' },
  integrations: { id: 'integrations', label: 'Integrations', icon: 'zap' },
  sweeper: { id: 'sweeper', label: 'Smart Sweeper', icon: 'sparkles' },
  feedback: { id: 'feedback', label: 'Feedback', icon: 'message-circle' },
  help: { id: 'help', label: 'Help & Guides', icon: 'life-buoy' },
  'patch-notes': { id: 'patch-notes', label: 'Patch Notes', icon: 'star' },
};

/** The tabs inside the desktop shell and outside it, and where each list starts. */
export function settingsTabs(desktopShell: boolean): { tabs: SettingsTab[]; initial: string } {
  const ids = desktopShell
    ? [
        'general',
        'account',
        'navigation',
        'integrations',
        'sweeper',
        'feedback',
        'help',
        'patch-notes',
      ]
    : ['account', 'integrations', 'feedback', 'help', 'patch-notes'];
  return { tabs: ids.map((id) => TABS[id]), initial: desktopShell ? 'general' : 'account' };
}
