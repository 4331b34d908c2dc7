import type { PostgrestError } from '@supabase/supabase-js';
import { useQuery } from '@tanstack/react-query';
import { supabase } from '../../core/connection';
import type { ContactEntry } from './reachTypes';

export const contactLogKey = (studentId: string | undefined) => ['contact-log', studentId] as const;

/** Every contact with the student's family, oldest first. */
export function useContactLog(studentId: string | undefined) {
  return useQuery({
    queryKey: contactLogKey(studentId),
    enabled: !!studentId,
    queryFn: async (): Promise<ContactEntry[]> => {
      const answer: { data: unknown; error: PostgrestError | null } = await supabase().rpc('contact_log', {
        p_student: studentId,
      });
      if (answer.error) throw answer.error;
      return (answer.data ?? []) as ContactEntry[];
    },
  });
}
