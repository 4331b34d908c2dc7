import { useQuery } from '@tanstack/react-query';
import { supabase } from '../../core/connection';
import type { SignupSheet } from './signupTypes';

export const signupsKey = (orgId: string | undefined) => ['signups', orgId] as const;

const SHEET_COLUMNS =
  '*, classes!inner(name, org_id), signup_items(*, signup_claims(id, user_id, quantity, note, student_id, created_at, profiles(full_name), students(first_name, last_name, preferred_name)))';

/** The workspace's sheets the backend lets this user read, newest first, items in order. */
export async function fetchSignupSheets(orgId: string): Promise<SignupSheet[]> {
  const { data, error } = await supabase()
    .from('signup_sheets')
    .select(SHEET_COLUMNS)
    .eq('classes.org_id', orgId)
    .order('created_at', { ascending: false });
  if (error) throw error;
  const sheets = (data ?? []) as SignupSheet[];
  for (const sheet of sheets)
    sheet.signup_items = [...(sheet.signup_items ?? [])].sort((a, b) => a.position - b.position);
  return sheets;
}

export function useSignupSheets(orgId: string | undefined) {
  return useQuery({ queryKey: signupsKey(orgId), queryFn: () => fetchSignupSheets(orgId!), enabled: !!orgId });
}
