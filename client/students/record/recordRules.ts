import { APP_URL, SITE_URL } from '../../core/connection';
import { APP_NAME } from '../../core/i18n';
import { can, type OrgRole, type TeamScope } from '../../core/identity';
import type { TeamMember } from './useTeam';

const RESTRICTING_ROLES: readonly string[] = ['case_manager', 'sped_coordinator', 'school_admin', 'district_admin'];

export interface RecordRights {
  /** May cut a family member off, or give their access back. */
  mayRestrict: boolean;
  /** May remove family members, take the student out of a class or off the roster, and extend the team. */
  fullAccess: boolean;
  mayInviteFamily: boolean;
  maySendPraise: boolean;
}

export function recordRights(
  role: OrgRole | null | undefined,
  userId: string | undefined,
  team: readonly Pick<TeamMember, 'user_id' | 'scope'>[],
): RecordRights {
  // A coordinator oversees every student, whether or not they are on the team.
  const fullAccess =
    role === 'sped_coordinator' || team.some((member) => member.user_id === userId && member.scope === 'full');
  return {
    mayRestrict: !!role && RESTRICTING_ROLES.includes(role),
    fullAccess,
    mayInviteFamily: can(role, 'roster.manage'),
    maySendPraise: can(role, 'post.create'),
  };
}

export const SCOPE_LABELS: Record<TeamScope, string> = {
  full: 'Full access',
  services: 'Services',
  accommodations: 'Accommodations only',
};

/** A join code's expiry as the device writes dates by default. */
export function expiryDate(expiresAt: string): string {
  return new Date(expiresAt).toLocaleDateString();
}

/** What "Share invite" hands on: where to go, and the code with its expiry. */
export function invitationText(displayName: string, code: string, expiresAt: string): string {
  return (
    `You're invited to connect with ${displayName}'s class on ${APP_NAME}. Go to ${APP_URL}` +
    ` (or get the app at ${SITE_URL}/download), create an account, and enter this join code: ${code}` +
    ` (expires ${expiryDate(expiresAt)}).`
  );
}

/** The name a family member is shown by. */
export function guardianName(fullName: string | null | undefined): string {
  return fullName || 'Family member';
}

/** "parent" reads "Parent". */
export function capitalised(text: string): string {
  return text.charAt(0).toUpperCase() + text.slice(1);
}
