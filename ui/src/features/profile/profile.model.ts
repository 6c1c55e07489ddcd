import { SuspensionStatus } from '../../core/auth/suspension';
import { AiSettings, defaultAiSettings } from './ai-settings';

export type GlobalRole = 'owner' | 'admin' | 'supervisor' | 'moderator' | 'user';
const ROLES: readonly GlobalRole[] = ['owner', 'admin', 'supervisor', 'moderator', 'user'];

export interface OnboardingPreferences {
  showOnboarding: boolean;
  hasCompletedTour: boolean;
}

export interface UserProfile {
  avatarUrl: string;
  name: string;
  email: string;
  headline: string;
  links: Record<string, string>;
  readmeContent: string;
  isBetaTester: boolean;
  alias: string;
  showContactsPublicly: boolean;
  aiSettings: AiSettings;
  onboardingPreferences: OnboardingPreferences;
  globalRole: GlobalRole;
  suspensionStatus: SuspensionStatus;
  nativeLoginEmail?: string;
  hasNativePassword?: boolean;
  isNativeEmailVerified?: boolean;
}

export const DEFAULT_README =
  '# Hello, World!\n\nWelcome to my Nodara profile. You can edit this section just like a GitHub README.md using Markdown.';

export function defaultProfile(): UserProfile {
  return {
    avatarUrl: '',
    name: 'Dev. Local',
    email: '',
    headline: '',
    links: {},
    readmeContent: DEFAULT_README,
    isBetaTester: false,
    alias: '',
    showContactsPublicly: false,
    aiSettings: defaultAiSettings(),
    onboardingPreferences: { showOnboarding: true, hasCompletedTour: false },
    globalRole: 'user',
    suspensionStatus: { isSuspended: false, reason: '' },
  };
}

/** Any role text, in any case, as one of the known roles; anything else is "user". */
export function normaliseRole(value: unknown): GlobalRole {
  const role = typeof value === 'string' ? value.toLowerCase() : '';
  return (ROLES as readonly string[]).includes(role) ? (role as GlobalRole) : 'user';
}

/** A generated robot avatar for a user without one. */
export function robotAvatar(userId: string): string {
  return `https://robohash.org/${encodeURIComponent(userId)}?set=set4`;
}
