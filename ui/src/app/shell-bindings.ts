import { Provider, Signal, inject } from '@angular/core';
import { AiSettingsModalComponent } from '../features/ai';
import { UserProfile, UserProfileStore, provideUserProfile } from '../features/profile';
import { SHELL_PROFILE, SHELL_SLOTS, ShellProfile, ShellProfileAccess } from '../features/shell';
import { UPDATE_SLOTS } from '../features/updates';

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
  {
    provide: SHELL_SLOTS,
    useValue: { ...UPDATE_SLOTS, aiSettingsModal: AiSettingsModalComponent },
  },
];
