import { useMutation, useQueryClient } from '@tanstack/react-query';
import { supabase } from '../../core/connection';
import { invalidateStudentLists } from '../roster/studentLists';

export interface ClassRemoval {
  studentId: string;
  classId: string;
}

/**
 * The backend lets only staff of a class delete its enrolments and silently deletes nothing for
 * anyone else, so a count of zero is the refusal.
 */
export class NotYourClassError extends Error {
  readonly code = 'P0001';
  constructor() {
    super('You can only remove students from classes you teach.');
  }
}

export async function removeFromClass({ studentId, classId }: ClassRemoval): Promise<void> {
  const { error, count } = await supabase()
    .from('class_enrollments')
    .delete({ count: 'exact' })
    .eq('student_id', studentId)
    .eq('class_id', classId);
  if (error) throw error;
  if (!count) throw new NotYourClassError();
}

export function useRemoveFromClass() {
  const queryClient = useQueryClient();
  return useMutation({ mutationFn: removeFromClass, onSuccess: () => invalidateStudentLists(queryClient) });
}
