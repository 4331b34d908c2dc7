import { useMutation, useQueryClient } from '@tanstack/react-query';
import { supabase } from '../../core/connection';

export async function setSignupSheetClosed({ sheetId, closed }: { sheetId: string; closed: boolean }): Promise<void> {
  const { error } = await supabase().rpc('set_signup_sheet_closed', { p_sheet: sheetId, p_closed: closed });
  if (error) throw error;
}

export function useSetSignupSheetClosed() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: setSignupSheetClosed,
    onSuccess: () => queryClient.invalidateQueries({ queryKey: ['signups'] }),
  });
}
