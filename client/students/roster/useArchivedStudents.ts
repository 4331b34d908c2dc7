import { useQuery } from '@tanstack/react-query';
import { supabase } from '../../core/connection';
import type { ArchivedStudent } from './studentTypes';

export const archivedStudentsKey = (orgId: string | undefined) => ['archived-students', orgId] as const;

/** Students taken off the roster, most recently removed first. */
export async function fetchArchivedStudents(orgId: string): Promise<ArchivedStudent[]> {
  const { data, error } = await supabase()
    .from('students')
    .select('id, first_name, last_name, preferred_name, grade, archived_at')
    .eq('org_id', orgId)
    .not('archived_at', 'is', null)
    .order('archived_at', { ascending: false });
  if (error) throw error;
  return data ?? [];
}

export function useArchivedStudents(orgId: string | undefined, enabled = true) {
  return useQuery({
    queryKey: archivedStudentsKey(orgId),
    queryFn: () => fetchArchivedStudents(orgId!),
    enabled: !!orgId && enabled,
  });
}
