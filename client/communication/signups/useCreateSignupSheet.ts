import { useMutation, useQueryClient } from '@tanstack/react-query';
import type { PostgrestError } from '@supabase/supabase-js';
import { supabase } from '../../core/connection';
import { announce } from './announce';

export interface NewSignupSheet {
  classId: string;
  title: string;
  description?: string;
  eventAt: Date | null;
  items: { label: string; needed: number }[];
}

export async function createSignupSheet(sheet: NewSignupSheet): Promise<string> {
  const answer: { data: unknown; error: PostgrestError | null } = await supabase().rpc('create_signup_sheet', {
    p_class: sheet.classId,
    p_title: sheet.title,
    p_items: sheet.items,
    ...(sheet.description ? { p_description: sheet.description } : {}),
    ...(sheet.eventAt ? { p_event_at: sheet.eventAt.toISOString() } : {}),
  });
  if (answer.error) throw answer.error;
  const id = answer.data as string;
  announce({ signupSheetId: id });
  return id;
}

export function useCreateSignupSheet() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: createSignupSheet,
    onSuccess: () => queryClient.invalidateQueries({ queryKey: ['signups'] }),
  });
}
