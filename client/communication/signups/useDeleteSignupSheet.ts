import { useMutation, useQueryClient } from '@tanstack/react-query';
import { supabase } from '../../core/connection';

export async function deleteSignupSheet(sheetId: string): Promise<void> {
  const { error } = await supabase().rpc('delete_signup_sheet', { p_sheet: sheetId });
  if (error) throw error;
}

export function useDeleteSignupSheet() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: deleteSignupSheet,
    onSuccess: () => queryClient.invalidateQueries({ queryKey: ['signups'] }),
  });
}
