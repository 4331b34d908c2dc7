import { useMutation, useQueryClient } from '@tanstack/react-query';
import { supabase } from '../connection/supabase';

// Raised with the "no data" code so friendlyError shows the text exactly as written.
export const UNKNOWN_CODE_ERROR = {
  message: 'That code didn’t work. It may be mistyped, expired or already used. Ask for a new one if you need to.',
  code: 'P0002',
};

/** Redeems a join code; yields the joined workspace's id. */
export async function acceptInvite(code: string): Promise<string> {
  const { data, error } = await supabase().rpc('accept_invite', { p_code: code });
  if (error) throw error;
  if (typeof data !== 'string' || data === '') throw UNKNOWN_CODE_ERROR;
  return data;
}

export function useAcceptInvite() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: acceptInvite,
    // A new membership can change every screen's data.
    onSuccess: () => queryClient.invalidateQueries(),
  });
}
