import { useMutation, useQueryClient } from '@tanstack/react-query';
import { supabase } from '../connection/supabase';

export interface ClassroomMove {
  personalOrgId: string;
  targetOrgId: string;
  schoolId: string | null;
}

/** Moves a teacher's own classroom, with everything in it, into a workspace they joined. */
export async function moveClassroom({ personalOrgId, targetOrgId, schoolId }: ClassroomMove): Promise<void> {
  const { error } = await supabase().rpc('move_personal_workspace', {
    p_personal_org: personalOrgId,
    p_target_org: targetOrgId,
    p_school: schoolId,
  });
  if (error) throw error;
}

export function useMoveClassroom() {
  const queryClient = useQueryClient();
  return useMutation({ mutationFn: moveClassroom, onSuccess: () => queryClient.invalidateQueries() });
}
