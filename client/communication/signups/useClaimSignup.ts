import { useMutation, useQueryClient } from '@tanstack/react-query';
import { supabase } from '../../core/connection';

export interface SignupClaimRequest {
  itemId: string;
  quantity: number;
  note?: string;
  studentId: string | null;
}

export async function claimSignup({ itemId, quantity, note, studentId }: SignupClaimRequest): Promise<void> {
  const { error } = await supabase().rpc('claim_signup_item', {
    p_item: itemId,
    p_quantity: quantity,
    p_note: note ?? null,
    p_student: studentId,
  });
  if (error) throw error;
}

/** Another family may have taken what was left, so the list is fetched again either way. */
export function useClaimSignup() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: claimSignup,
    onSettled: () => queryClient.invalidateQueries({ queryKey: ['signups'] }),
  });
}
