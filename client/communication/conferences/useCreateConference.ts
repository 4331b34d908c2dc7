import { useMutation, useQueryClient } from '@tanstack/react-query';
import type { PostgrestError } from '@supabase/supabase-js';
import { supabase } from '../../core/connection';
import { announce } from '../signups/announce';
import type { Slot } from './makeSlots';

export interface NewConference {
  classId: string;
  title: string;
  location?: string;
  notes?: string;
  slots: Slot[];
}

export async function createConference(conference: NewConference): Promise<string> {
  const answer: { data: unknown; error: PostgrestError | null } = await supabase().rpc('create_conference', {
    p_class: conference.classId,
    p_title: conference.title,
    ...(conference.location ? { p_location: conference.location } : {}),
    ...(conference.notes ? { p_notes: conference.notes } : {}),
    p_slots: conference.slots.map((slot) => ({ starts_at: slot.start.toISOString(), ends_at: slot.end.toISOString() })),
  });
  if (answer.error) throw answer.error;
  const id = answer.data as string;
  announce({ conferenceId: id });
  return id;
}

export function useCreateConference() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: createConference,
    onSuccess: () => queryClient.invalidateQueries({ queryKey: ['conferences'] }),
  });
}
