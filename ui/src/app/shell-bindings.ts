import { Provider, Signal, inject } from '@angular/core';
import { AiSettingsModalComponent } from '../features/ai';
import { UserProfile, UserProfileStore, provideUserProfile } from '../features/profile';
import { SHELL_PROFILE, SHELL_SLOTS, ShellProfile, ShellProfileAccess } from '../features/shell';
import { SyncService } from '../features/projects';
import { BETA_CHANNEL, UPDATE_SLOTS, betaChannelOver } from '../features/updates';

/** The frame's view of the profile store and the components other features put into it. */
export const shellBindings: Provider[] = [
  ...provideUserProfile(),
  {
    provide: SHELL_PROFILE,
    useFactory: (): ShellProfileAccess => {
      const store = inject(UserProfileStore);
      return {
        profile: store.profile as Signal<ShellProfile>,
        isSuspended: store.isSuspended,
        updateProfile: (partial) => store.updateProfile(partial as Partial<UserProfile>),
      };
    },
  },
  // The beta switch sends the profile to the service as soon as it is flipped.
  {
    provide: BETA_CHANNEL,
    useFactory: () => {
      const sync = inject(SyncService);
      return betaChannelOver(inject(UserProfileStore), (p) => sync.pushUserProfile(p));
    },
  },
  {
    provide: SHELL_SLOTS,
    useValue: { ...UPDATE_SLOTS, aiSettingsModal: AiSettingsModalComponent },
  },
];
