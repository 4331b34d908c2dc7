import { useMutation, useQueryClient } from '@tanstack/react-query';
import { supabase } from '../../core/connection';

export async function deleteConference(conferenceId: string): Promise<void> {
  const { error } = await supabase().rpc('delete_conference', { p_conference: conferenceId });
  if (error) throw error;
}

export function useDeleteConference() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: deleteConference,
    onSuccess: () => queryClient.invalidateQueries({ queryKey: ['conferences'] }),
  });
}
