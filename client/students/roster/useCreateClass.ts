import { useMutation, useQueryClient } from '@tanstack/react-query';
import type { PostgrestError } from '@supabase/supabase-js';
import { supabase } from '../../core/connection';

type RpcAnswer = { data: unknown; error: PostgrestError | null };

export interface NewClass {
  orgId: string;
  name: string;
  schoolYear: string;
  gradeBand?: string;
}

/** Creates a class; yields its id. */
export async function createClass({ orgId, name, schoolYear, gradeBand }: NewClass): Promise<string> {
  const answer: RpcAnswer = await supabase().rpc('create_class', {
    p_org: orgId,
    p_name: name,
    p_school_year: schoolYear,
    ...(gradeBand !== undefined ? { p_grade_band: gradeBand } : {}),
  });
  if (answer.error) throw answer.error;
  return answer.data as string;
}

export function useCreateClass() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: createClass,
    onSuccess: () => queryClient.invalidateQueries({ queryKey: ['classes'] }),
  });
}
