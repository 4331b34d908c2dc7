import { useQuery } from '@tanstack/react-query';
import { supabase } from '../../core/connection';
import type { Student } from './studentTypes';

export const studentsKey = (orgId: string | undefined) => ['students', orgId] as const;

const STUDENT_COLUMNS =
  '*, student_guardians(user_id, relationship, access_restricted, profiles(full_name)), class_enrollments(class_id)';

/**
 * The workspace's active students that the backend lets this user see, by last name. The
 * backend decides who sees whom; nothing is filtered here.
 */
export async function fetchStudents(orgId: string): Promise<Student[]> {
  const { data, error } = await supabase()
    .from('students')
    .select(STUDENT_COLUMNS)
    .eq('org_id', orgId)
    .is('archived_at', null)
    .order('last_name', { ascending: true });
  if (error) throw error;
  return (data ?? []) as Student[];
}

export function useStudents(orgId: string | undefined) {
  return useQuery({ queryKey: studentsKey(orgId), queryFn: () => fetchStudents(orgId!), enabled: !!orgId });
}
