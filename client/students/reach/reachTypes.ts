/** One student's contact with their family, as the backend's `family_reach` answers it. */
export interface ReachRow {
  student_id: string;
  first_name: string;
  preferred_name: string | null;
  last_name: string;
  family_members: number;
  last_seen_update: string | null;
  last_message_from_family: string | null;
  last_message_to_family: string | null;
  last_positive_note: string | null;
  positive_notes: number;
}

export type ContactKind =
  'message' | 'update' | 'announcement' | 'urgent' | 'daily_report' | 'praise' | 'conference' | 'signup';

/** One contact with a student's family, as the backend's `contact_log` answers it (oldest first). */
export interface ContactEntry {
  at: string;
  kind: ContactKind | (string & {});
  direction: 'from_family' | 'to_family';
  person: string | null;
  title: string | null;
  body: string | null;
  sensitivity: 'normal' | 'iep' | 'medical';
  seen: boolean | null;
  acknowledged: boolean | null;
}
