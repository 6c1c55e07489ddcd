import { InjectionToken, inject } from '@angular/core';
import { UserProfileStore } from '../profile';

/** The user's choice of the beta channel, kept in their profile. */
export interface BetaChannel {
  isBetaTester(): boolean;
  /** Records the choice; the profile's synchronisation sends it to the service. */
  setBetaTester(on: boolean): Promise<void>;
}

/** Bound to the signed-in user's profile (`isBetaTester`). */
export const BETA_CHANNEL = new InjectionToken<BetaChannel>('BETA_CHANNEL', {
  providedIn: 'root',
  factory: () => {
    const profile = inject(UserProfileStore);
    return {
      isBetaTester: () => profile.profile().isBetaTester === true,
      setBetaTester: async (on: boolean) => profile.updateProfile({ isBetaTester: on }),
    };
  },
});
