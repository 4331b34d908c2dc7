import { useMutation, useQueryClient } from '@tanstack/react-query';
import { supabase } from '../../core/connection';
import type { TeamScope } from '../../core/identity';
import { teamKey } from './useTeam';

export interface TeamAddition {
  studentId: string;
  userId: string;
  scope: TeamScope;
}

export async function addToTeam({ studentId, userId, scope }: TeamAddition): Promise<void> {
  const { error } = await supabase().from('student_team').insert({ student_id: studentId, user_id: userId, scope });
  if (error) throw error;
}

export function useAddToTeam(studentId: string) {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: addToTeam,
    onSuccess: () => queryClient.invalidateQueries({ queryKey: teamKey(studentId) }),
  });
}
