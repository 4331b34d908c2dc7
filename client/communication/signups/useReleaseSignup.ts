import { useMutation, useQueryClient } from '@tanstack/react-query';
import { supabase } from '../../core/connection';

export async function releaseSignup(itemId: string): Promise<void> {
  const { error } = await supabase().rpc('release_signup_claim', { p_item: itemId });
  if (error) throw error;
}

export function useReleaseSignup() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: releaseSignup,
    onSuccess: () => queryClient.invalidateQueries({ queryKey: ['signups'] }),
  });
}
