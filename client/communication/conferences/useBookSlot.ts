import { useMutation, useQueryClient } from '@tanstack/react-query';
import { supabase } from '../../core/connection';

export async function bookSlot({ slotId, studentId }: { slotId: string; studentId: string | null }): Promise<void> {
  const { error } = await supabase().rpc('book_meeting_slot', { p_slot: slotId, p_student: studentId });
  if (error) throw error;
}

/** Another family may have just taken the time, so the list is fetched again either way. */
export function useBookSlot() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: bookSlot,
    onSettled: () => queryClient.invalidateQueries({ queryKey: ['conferences'] }),
  });
}
