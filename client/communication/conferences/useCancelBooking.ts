import { useMutation, useQueryClient } from '@tanstack/react-query';
import { supabase } from '../../core/connection';

export async function cancelBooking(slotId: string): Promise<void> {
  const { error } = await supabase().rpc('cancel_meeting_booking', { p_slot: slotId });
  if (error) throw error;
}

export function useCancelBooking() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: cancelBooking,
    onSuccess: () => queryClient.invalidateQueries({ queryKey: ['conferences'] }),
  });
}
