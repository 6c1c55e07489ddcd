import { InjectionToken, signal } from '@angular/core';

/** The user's choice of the beta channel, kept in their profile. */
export interface BetaChannel {
  isBetaTester(): boolean;
  /** Records the choice and sends it to the service. */
  setBetaTester(on: boolean): Promise<void>;
}

/**
 * The application provides this from the user profile store. Without it the choice lasts for the
 * run only, which keeps the update check working on the stable channel.
 */
export const BETA_CHANNEL = new InjectionToken<BetaChannel>('BETA_CHANNEL', {
  providedIn: 'root',
  factory: () => {
    const on = signal(false);
    return {
      isBetaTester: () => on(),
      setBetaTester: async (value: boolean) => on.set(value),
    };
  },
});
