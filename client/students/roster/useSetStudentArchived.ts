import { useMutation, useQueryClient } from '@tanstack/react-query';
import { supabase } from '../../core/connection';
import { invalidateStudentLists } from './studentLists';

export interface StudentArchiving {
  studentId: string;
  archived: boolean;
}

/** Takes a student off the roster or puts them back; the record itself is always kept. */
export async function setStudentArchived({ studentId, archived }: StudentArchiving): Promise<void> {
  const { error } = await supabase().rpc('set_student_archived', { p_student: studentId, p_archived: archived });
  if (error) throw error;
}

export function useSetStudentArchived() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: setStudentArchived,
    // Not awaited: after a removal the record screen leaves at once instead of first watching its
    // student vanish from the refreshed roster.
    onSuccess: () => void invalidateStudentLists(queryClient),
  });
}
