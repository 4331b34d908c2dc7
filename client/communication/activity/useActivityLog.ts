import { useQuery } from '@tanstack/react-query';
import { supabase } from '../../core/connection';

/** One row of the workspace's permanent record, with the actor's name when it can be read. */
export interface ActivityEntry {
  id: string;
  org_id: string;
  actor_id: string | null;
  action: string;
  entity_type: string;
  metadata: Record<string, unknown> | null;
  created_at: string;
  actorName: string | null;
}

export const activityKey = (orgId: string | undefined, limit: number) => ['activity', orgId, limit] as const;

/** Newest entries first. A failed read of the names leaves every actor unnamed rather than failing. */
export async function fetchActivityLog(orgId: string, limit = 100): Promise<ActivityEntry[]> {
  const { data, error } = await supabase()
    .from('audit_log')
    .select('*')
    .eq('org_id', orgId)
    .order('created_at', { ascending: false })
    .limit(limit);
  if (error) throw error;
  const rows = (data ?? []) as Omit<ActivityEntry, 'actorName'>[];
  const actorIds = [...new Set(rows.map((r) => r.actor_id).filter((id): id is string => !!id))];
  const names = new Map<string, string | null>();
  if (actorIds.length > 0) {
    const { data: people, error: namesError } = await supabase()
      .from('profiles')
      .select('id, full_name')
      .in('id', actorIds);
    if (!namesError)
      for (const p of (people ?? []) as { id: string; full_name: string | null }[]) names.set(p.id, p.full_name);
  }
  return rows.map((r) => ({ ...r, actorName: (r.actor_id && names.get(r.actor_id)) || null }));
}

export function useActivityLog(orgId: string | undefined, limit = 100) {
  return useQuery({
    queryKey: activityKey(orgId, limit),
    queryFn: () => fetchActivityLog(orgId!, limit),
    enabled: !!orgId,
  });
}
