// Whole account records as the backend writes them, for the tests to vary.
import type { AccountStatus } from '../bridge/commands';

/** An account status without a session. */
export const SIGNED_OUT_STATUS: AccountStatus = { signedIn: false, userId: null, email: null, expiresAt: null, profile: null };

/** A profile with none of its parts given. */
export const NO_PROFILE: NonNullable<AccountStatus['profile']> = {
  displayName: null,
  avatarUrl: null,
  country: null,
  ulmPlus: false,
  deactivated: false,
  organizationName: null,
  organizationLogoUrl: null,
  role: null,
  organizationId: null,
};
