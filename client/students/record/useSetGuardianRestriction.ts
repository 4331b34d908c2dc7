import { useMutation, useQueryClient } from '@tanstack/react-query';
import { supabase } from '../../core/connection';
import { expectChanged } from '../../core/writes/expectChanged';

export interface GuardianRestriction {
  studentId: string;
  userId: string;
  restricted: boolean;
}

/** Cuts a family member off from a student, or gives their access back. */
export async function setGuardianRestriction({ studentId, userId, restricted }: GuardianRestriction): Promise<void> {
  await expectChanged(
    supabase()
      .from('student_guardians')
      .update({ access_restricted: restricted }, { count: 'exact' })
      .eq('student_id', studentId)
      .eq('user_id', userId),
  );
}

export function useSetGuardianRestriction() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: setGuardianRestriction,
    onSuccess: () => queryClient.invalidateQueries({ queryKey: ['students'] }),
  });
}
