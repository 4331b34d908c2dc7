import { useQuery } from '@tanstack/react-query';
import { dataClient } from '../connection/session';
import { getPref } from '../connection/prefs';
import { activeOrgPrefKey, chooseActiveMembership } from './activeMembership';
import { useAuth } from './AuthProvider';
import { isStaff } from './roles';
import type { Me, Membership, Profile } from './types';

export const meKey = (userId: string | undefined) => ['me', userId] as const;

export async function fetchMe(userId: string): Promise<Me> {
  // The first read after signing in: it brings the data client's chunk with it.
  const db = await dataClient();
  const [profileResult, membershipsResult] = await Promise.all([
    db.from('profiles').select('*').eq('id', userId).single(),
    db.from('memberships').select('*, organizations(*)').eq('user_id', userId).eq('status', 'active'),
  ]);
  if (profileResult.error) throw profileResult.error;
  if (membershipsResult.error) throw membershipsResult.error;

  const memberships = (membershipsResult.data ?? []) as Membership[];
  const active = chooseActiveMembership(memberships, await getPref(activeOrgPrefKey(userId)));
  return {
    profile: profileResult.data as Profile,
    memberships,
    active,
    role: active?.role ?? null,
    isStaff: isStaff(active?.role),
  };
}

/** The signed-in user's profile, active memberships and active workspace. */
export function useMe() {
  const { user } = useAuth();
  const userId = user?.id;
  return useQuery({
    queryKey: meKey(userId),
    queryFn: () => fetchMe(userId!),
    enabled: !!userId,
  });
}
