import { SessionUser } from '../../core/auth/session-user';
import { ShellProfile } from '../shell';

/** What the account already has for signing in, from the profile and the session user. */
export interface SignInMethods {
  githubLinked: boolean;
  /** The e-mail address of the account's own e-mail/password sign-in, if any. */
  email: string | null;
  hasPassword: boolean;
  emailVerified: boolean;
}

/**
 * An account whose session says "local" signed in with e-mail and password, so it has both even
 * when this device's profile has not recorded them yet.
 */
export function signInMethods(profile: ShellProfile, user: SessionUser | null): SignInMethods {
  const local = user?.provider === 'local';
  return {
    githubLinked: user?.provider === 'github',
    email: profile.nativeLoginEmail || (local ? user?.email || null : null),
    hasPassword: !!profile.hasNativePassword || local,
    emailVerified: !!profile.isNativeEmailVerified || local,
  };
}
