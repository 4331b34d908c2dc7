import type { PostgrestError } from '@supabase/supabase-js';
import { useQuery } from '@tanstack/react-query';
import { supabase } from '../../core/connection';
import type { ReachRow } from './reachTypes';

export const familyReachKey = (orgId: string | undefined) => ['family-reach', orgId] as const;

/** One row per student the backend lets this user follow, by last name. */
export function useFamilyReach(orgId: string | undefined) {
  return useQuery({
    queryKey: familyReachKey(orgId),
    enabled: !!orgId,
    queryFn: async (): Promise<ReachRow[]> => {
      const answer: { data: unknown; error: PostgrestError | null } = await supabase().rpc('family_reach', {
        p_org: orgId,
      });
      if (answer.error) throw answer.error;
      return (answer.data ?? []) as ReachRow[];
    },
  });
}
