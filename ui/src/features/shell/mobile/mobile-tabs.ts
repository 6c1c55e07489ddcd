import { CollabTab, LayoutService } from '../layout/layout.service';

export type MobileTab = 'chats' | 'channels' | 'network' | 'admin' | 'settings';

/** The mobile tab that matches the active view. */
export function mobileTabForView(view: string, collabTab: CollabTab): MobileTab {
  if (view === 'chat') return collabTab;
  if (view === 'admin-dashboard') return 'admin';
  if (view === 'settings') return 'settings';
  return 'chats';
}

/** Applies a mobile tab to the layout: which view and collaboration pane it shows. */
export function applyMobileTab(layout: LayoutService, tab: string): void {
  switch (tab) {
    case 'chats':
      layout.setActiveView('chat');
      layout.setActiveCollabTab('chats');
      layout.openNetworkProfile(null);
      return;
    case 'channels':
      layout.setActiveView('chat');
      layout.setActiveCollabTab('channels');
      layout.closeChat();
      layout.openNetworkProfile(null);
      return;
    case 'network':
      layout.setActiveView('chat');
      layout.setActiveCollabTab('network');
      layout.closeChat();
      return;
    case 'admin':
      layout.setActiveView('admin-dashboard');
      return;
    case 'settings':
      layout.setActiveView('settings');
      return;
  }
}

export function cappedCount(n: number): string {
  return n > 99 ? '99+' : String(n);
}
