import type { Membership } from './types';

/**
 * The workspace to work in: the one the user chose last, else their first staff workspace, else
 * any. A stored id of a workspace the user has since left falls through silently.
 */
export function chooseActiveMembership(
  memberships: readonly Membership[],
  storedOrgId: string | null | undefined,
): Membership | null {
  return (
    memberships.find((m) => storedOrgId != null && m.org_id === storedOrgId) ??
    memberships.find((m) => m.role !== 'guardian') ??
    memberships[0] ??
    null
  );
}

export const activeOrgPrefKey = (userId: string) => `velmora.active-org.${userId}`;
