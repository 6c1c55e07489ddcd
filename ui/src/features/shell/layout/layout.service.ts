import { Injectable, signal } from '@angular/core';

export type CollabTab = 'chats' | 'channels' | 'network';

/** Which view fills the main area and which collaboration pane or profile is open. */
@Injectable({ providedIn: 'root' })
export class LayoutService {
  readonly isSidebarOpen = signal(true);
  readonly activeView = signal('home');
  readonly activeCollabTab = signal<CollabTab>('chats');
  readonly viewProfileId = signal<string | null>(null);
  readonly activeChatUserId = signal<string | null>(null);
  readonly activeNetworkProfileId = signal<string | null>(null);
  readonly activeWorkspaceName = signal<string | null>(null);
  /** A project the workspace view shows highlighted for a moment. */
  readonly highlightedProjectId = signal<string | null>(null);

  setActiveView(view: string): void {
    this.activeView.set(view);
  }

  setActiveCollabTab(tab: CollabTab): void {
    this.activeCollabTab.set(tab);
  }

  openProfile(id = 'me'): void {
    this.viewProfileId.set(id);
  }

  closeProfile(): void {
    this.viewProfileId.set(null);
  }

  openChat(userId: string): void {
    this.activeChatUserId.set(userId);
  }

  closeChat(): void {
    this.activeChatUserId.set(null);
  }

  openNetworkProfile(id: string | null): void {
    this.activeNetworkProfileId.set(id);
  }

  setActiveWorkspaceName(name: string | null): void {
    this.activeWorkspaceName.set(name);
  }

  toggleSidebar(): void {
    this.isSidebarOpen.update((open) => !open);
  }
}
