import { useMutation, useQueryClient } from '@tanstack/react-query';
import type { PostgrestError } from '@supabase/supabase-js';
import { supabase } from '../../core/connection';
import type { MediaConsent } from './studentTypes';

type RpcAnswer = { data: unknown; error: PostgrestError | null };

export interface NewStudent {
  orgId: string;
  classId: string | null | undefined;
  firstName: string;
  lastName: string;
  preferredName?: string | null;
  grade?: string | null;
  mediaConsent: MediaConsent;
}

// Optional values the user left empty are not sent at all, so the backend's defaults apply.
const present = (name: string, value: string | null | undefined) =>
  value === null || value === undefined ? {} : { [name]: value };

/** Adds a student to the roster (and to a class when one is given); yields the new id. */
export async function addStudent(student: NewStudent): Promise<string> {
  const answer: RpcAnswer = await supabase().rpc('add_student', {
    p_org: student.orgId,
    p_first_name: student.firstName,
    p_last_name: student.lastName,
    ...present('p_class', student.classId),
    ...present('p_preferred_name', student.preferredName),
    ...present('p_grade', student.grade),
    p_media_consent: student.mediaConsent,
  });
  if (answer.error) throw answer.error;
  return answer.data as string;
}

export function useAddStudent() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: addStudent,
    onSuccess: () =>
      Promise.all([
        queryClient.invalidateQueries({ queryKey: ['students'] }),
        queryClient.invalidateQueries({ queryKey: ['classes'] }),
      ]),
  });
}
