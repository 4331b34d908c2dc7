import type { GuardianLink } from '../../../students';

export interface Candidate {
  userId: string;
  name: string;
  role: string;
  kind: 'family' | 'team';
  scope?: string;
}

interface TeamRow {
  user_id: string;
  scope: string;
  profiles: { full_name: string | null } | null;
}

type Tr = (text: string) => string;

const SCOPE_ROLES: Record<string, string> = {
  full: 'Case manager',
  services: 'Service provider',
  accommodations: 'Teacher',
};

/** Who may be in a conversation about a student: its family with access, then its team; never the user. */
export function conversationCandidates(
  guardians: readonly GuardianLink[],
  team: readonly TeamRow[],
  myUserId: string | undefined,
  tr: Tr,
): Candidate[] {
  const family = guardians
    .filter((g) => !g.access_restricted)
    .map<Candidate>((g) => ({
      userId: g.user_id,
      name: g.profiles?.full_name || tr('Family member'),
      role: tr(g.relationship.charAt(0).toUpperCase() + g.relationship.slice(1)),
      kind: 'family',
    }));
  const staff = team.map<Candidate>((t) => ({
    userId: t.user_id,
    name: t.profiles?.full_name || tr('Staff'),
    role: tr(SCOPE_ROLES[t.scope] ?? 'Staff'),
    kind: 'team',
    scope: t.scope,
  }));
  return [...family, ...staff].filter((c) => c.userId !== myUserId);
}

/** Staff start with the whole family chosen; families with the team members who see the full record. */
export function preselected(candidates: readonly Candidate[], isStaff: boolean): string[] {
  return candidates
    .filter((c) => (isStaff ? c.kind === 'family' : c.kind === 'team' && c.scope === 'full'))
    .map((c) => c.userId);
}
