import { Provider } from '@angular/core';
import { provideSessionCleanup } from '../../core/auth/session-cleanup';
import { UserProfileStore } from './user-profile.store';

export { UserProfileStore, profileFile, profileMirrorKey } from './user-profile.store';
export type { UserProfile, OnboardingPreferences, GlobalRole } from './profile.model';
export { defaultProfile, normaliseRole } from './profile.model';
export {
  AI_PROVIDERS,
  defaultAiSettings,
  migrateAiSettings,
  withoutKeyValues,
  type AiKeyMode,
  type AiKeyRecord,
  type AiProvider,
  type AiSettings,
} from './ai-settings';
export { AiKeyVault } from './ai-key-vault';

/** The profile store's part of the composition root: its logout clean-up. */
export function provideUserProfile(): Provider[] {
  return provideSessionCleanup(UserProfileStore);
}
