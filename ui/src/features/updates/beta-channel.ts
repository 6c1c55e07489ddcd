import { HttpErrorResponse } from '@angular/common/http';
import { InjectionToken, inject } from '@angular/core';
import { errorText } from '../../core/native/invoke-native';
import { UserProfile, UserProfileStore } from '../profile';

/** The user's choice of the beta channel, kept in their profile. */
export interface BetaChannel {
  isBetaTester(): boolean;
  /** Records the choice in the profile and sends the profile to the service. */
  setBetaTester(on: boolean): Promise<void>;
}

/** Sends the whole profile to the service (the sync service's profile push). */
export type ProfilePush = (profile: UserProfile) => Promise<unknown>;

const UNREACHABLE = [0, 504, 522];

/**
 * The switch over the profile store: the choice applies at once and stays on this device; the
 * service hears of it right after. A push that fails is logged (not when the service is merely
 * unreachable) and the next profile push carries the choice.
 */
export function betaChannelOver(store: UserProfileStore, push?: ProfilePush): BetaChannel {
  return {
    isBetaTester: () => store.profile().isBetaTester === true,
    setBetaTester: async (on: boolean) => {
      store.updateProfile({ isBetaTester: on });
      if (!push) return;
      try {
        await push(store.profile());
      } catch (e) {
        if (e instanceof HttpErrorResponse && UNREACHABLE.includes(e.status)) return;
        console.warn('[UpdateService] Could not send the beta channel choice:', errorText(e));
      }
    },
  };
}

/** Bound to the signed-in user's profile (`isBetaTester`); the composition root adds the push. */
export const BETA_CHANNEL = new InjectionToken<BetaChannel>('BETA_CHANNEL', {
  providedIn: 'root',
  factory: () => betaChannelOver(inject(UserProfileStore)),
});
