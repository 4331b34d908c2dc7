import { useQuery } from '@tanstack/react-query';
import { supabase } from '../../core/connection';
import type { ClassRow } from './studentTypes';

export const classesKey = (orgId: string | undefined) => ['classes', orgId] as const;

/** The workspace's classes that are still in use, oldest first, each with its enrolment count. */
export async function fetchClasses(orgId: string): Promise<ClassRow[]> {
  const { data, error } = await supabase()
    .from('classes')
    .select('*, class_enrollments(count)')
    .eq('org_id', orgId)
    .is('archived_at', null)
    .order('created_at', { ascending: true });
  if (error) throw error;
  return (data ?? []) as ClassRow[];
}

export function useClasses(orgId: string | undefined) {
  return useQuery({ queryKey: classesKey(orgId), queryFn: () => fetchClasses(orgId!), enabled: !!orgId });
}
