import type { PostgrestError } from '@supabase/supabase-js';
import { useMutation, useQueryClient } from '@tanstack/react-query';
import { supabase } from '../connection/supabase';

/** Raised with the "no data" code, so friendlyError shows the text exactly as written. */
export class UnknownJoinCodeError extends Error {
  readonly code = 'P0002';
  constructor() {
    super('That code didn’t work. It may be mistyped, expired or already used. Ask for a new one if you need to.');
  }
}

/** Redeems a join code; yields the joined workspace's id. */
export async function acceptInvite(code: string): Promise<string> {
  const answer: { data: unknown; error: PostgrestError | null } = await supabase().rpc('accept_invite', {
    p_code: code,
  });
  if (answer.error) throw answer.error;
  if (typeof answer.data !== 'string' || answer.data === '') throw new UnknownJoinCodeError();
  return answer.data;
}

export function useAcceptInvite() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: acceptInvite,
    // A new membership can change every screen's data.
    onSuccess: () => queryClient.invalidateQueries(),
  });
}
