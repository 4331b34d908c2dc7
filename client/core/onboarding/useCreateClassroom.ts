import { useMutation, useQueryClient } from '@tanstack/react-query';
import { supabase } from '../connection/supabase';
import { deviceTimeZone } from '../i18n/format';

export interface NewClassroom {
  userId: string;
  name: string;
  writesIeps: boolean;
}

/** Stores the IEP tools choice (a failure there is ignored), then creates the teacher's classroom. */
export async function createClassroom({ userId, name, writesIeps }: NewClassroom): Promise<void> {
  try {
    await supabase().from('profiles').update({ show_iep_tools: writesIeps }).eq('id', userId);
  } catch {
    // The choice can be changed later in More; it must not stop the classroom being created.
  }
  const { error } = await supabase().rpc('create_workspace', { p_name: name.trim(), p_time_zone: deviceTimeZone() });
  if (error) throw error;
}

export function useCreateClassroom() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: createClassroom,
    onSuccess: () => queryClient.invalidateQueries({ queryKey: ['me'] }),
  });
}
