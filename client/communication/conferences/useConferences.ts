import { useQuery } from '@tanstack/react-query';
import { supabase } from '../../core/connection';
import type { Conference } from './conferenceTypes';

export const conferencesKey = (orgId: string | undefined) => ['conferences', orgId] as const;

// The times as this reader may see them: another family's booking comes as taken, with a marker
// in `booked_by` that matches nobody and without its child.
const CONFERENCE_COLUMNS =
  '*, classes!inner(name, org_id), meeting_slots:meeting_slots_shown(id, starts_at, ends_at, location, booked_by, booked_at, booked_student_id, booker:profiles!meeting_slots_booked_by_fkey(full_name), student:students!meeting_slots_booked_student_id_fkey(first_name, last_name, preferred_name))';

/** The workspace's conferences the backend lets this user read, newest first, times in order. */
export async function fetchConferences(orgId: string): Promise<Conference[]> {
  const { data, error } = await supabase()
    .from('conferences')
    .select(CONFERENCE_COLUMNS)
    .eq('classes.org_id', orgId)
    .order('created_at', { ascending: false });
  if (error) throw error;
  const conferences = (data ?? []) as Conference[];
  for (const conference of conferences) {
    conference.meeting_slots = [...(conference.meeting_slots ?? [])].sort(
      (a, b) => new Date(a.starts_at).getTime() - new Date(b.starts_at).getTime(),
    );
  }
  return conferences;
}

export function useConferences(orgId: string | undefined) {
  return useQuery({ queryKey: conferencesKey(orgId), queryFn: () => fetchConferences(orgId!), enabled: !!orgId });
}
