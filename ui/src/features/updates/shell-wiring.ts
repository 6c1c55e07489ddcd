import { Type, inject } from '@angular/core';
import { Observable } from 'rxjs';
import { GeneralSettings } from './general-settings';
import { PatchNotesView } from './patch-notes-view';
import { UpdateBanner } from './update-banner';
import { UpdateOverlay } from './update-overlay';
import { UpdateService } from './update.service';
import { WhatsNewService } from './whats-new.service';

/** What this subsystem puts into the application frame; the composition root merges it in. */
export const UPDATE_SLOTS = {
  updateOverlay: UpdateOverlay as Type<unknown>,
  updateBanner: UpdateBanner as Type<unknown>,
  settingsTabs: {
    general: GeneralSettings as Type<unknown>,
    'patch-notes': PatchNotesView as Type<unknown>,
  },
};

function forward<T>(stream: Observable<T>, handler: (value: T) => void): () => void {
  const subscription = stream.subscribe(handler);
  return () => subscription.unsubscribe();
}

/** The frame's update, what's-new and server-event steps; call in an injection context. */
export function updateHooks() {
  const updates = inject(UpdateService);
  const notes = inject(WhatsNewService);
  return {
    checkForUpdate: () => updates.checkNow(),
    whatsNewStartupCheck: (version: string) => void notes.checkOnStartup(version),
    markVersionSeen: () => notes.markSeen(updates.currentVersion()),
    appVersion: updates.currentVersion.asReadonly(),
    onServerChat: (handler: (channelId: string | null) => void) =>
      forward(updates.chatEvents$, (e) =>
        handler(typeof e.channelId === 'string' ? e.channelId : String(e.channelId ?? '') || null),
      ),
    onWorkspaceUpdated: (handler: () => void) => forward(updates.workspaceEvents$, handler),
    onWorkspaceDiscordUpdate: (handler: (workspaceId: string) => void) =>
      forward(updates.workspaceDiscordEvents$, handler),
  };
}
