import type { EmbeddedStudent } from '../signups/signupTypes';

export interface MeetingSlot {
  id: string;
  starts_at: string;
  ends_at: string;
  location: string | null;
  booked_by: string | null;
  booked_at: string | null;
  booked_student_id: string | null;
  booker: { full_name: string | null } | null;
  student: EmbeddedStudent | null;
}

export interface ConferenceTranslation {
  title?: string;
  notes?: string;
}

export interface Conference {
  id: string;
  class_id: string;
  title: string;
  location: string | null;
  notes: string | null;
  created_at: string;
  source_language: string;
  translations: Record<string, ConferenceTranslation> | null;
  classes: { name: string; org_id: string };
  meeting_slots: MeetingSlot[];
}
