import { useMutation, useQueryClient } from '@tanstack/react-query';
import { supabase } from '../../core/connection';
import { invalidateStudentLists } from '../roster/studentLists';

export interface GuardianRemoval {
  studentId: string;
  userId: string;
}

/** Disconnects a family member from a student; they can join again only with a new code. */
export async function removeGuardian({ studentId, userId }: GuardianRemoval): Promise<void> {
  const { error } = await supabase().rpc('remove_guardian', { p_student: studentId, p_user: userId });
  if (error) throw error;
}

export function useRemoveGuardian() {
  const queryClient = useQueryClient();
  return useMutation({ mutationFn: removeGuardian, onSuccess: () => invalidateStudentLists(queryClient) });
}
