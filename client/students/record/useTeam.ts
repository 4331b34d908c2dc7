import { useQuery } from '@tanstack/react-query';
import { supabase } from '../../core/connection';
import type { TeamScope } from '../../core/identity';

export interface TeamMember {
  user_id: string;
  scope: TeamScope;
  profiles: { full_name: string | null } | null;
}

export const teamKey = (studentId: string | undefined) => ['team', studentId] as const;

/** The staff on one student's team with what each may see. */
export async function fetchTeam(studentId: string): Promise<TeamMember[]> {
  const { data, error } = await supabase()
    .from('student_team')
    .select('user_id, scope, profiles(full_name)')
    .eq('student_id', studentId);
  if (error) throw error;
  return (data ?? []) as unknown as TeamMember[];
}

export function useTeam(studentId: string | undefined) {
  return useQuery({ queryKey: teamKey(studentId), queryFn: () => fetchTeam(studentId!), enabled: !!studentId });
}
