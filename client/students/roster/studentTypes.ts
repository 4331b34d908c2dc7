import type { MEDIA_CONSENT } from '../../core/schemas';

export type MediaConsent = (typeof MEDIA_CONSENT)[number];

/** A family member connected to a student, as embedded in a students row. */
export interface GuardianLink {
  user_id: string;
  relationship: string;
  access_restricted: boolean;
  profiles: { full_name: string | null } | null;
}

export interface Student {
  id: string;
  org_id: string;
  first_name: string;
  last_name: string;
  preferred_name: string | null;
  grade: string | null;
  media_consent: MediaConsent;
  archived_at: string | null;
  student_guardians: GuardianLink[];
  class_enrollments: { class_id: string }[];
  [column: string]: unknown;
}

export interface ClassRow {
  id: string;
  org_id: string;
  name: string;
  school_year: string;
  grade_band: string | null;
  archived_at: string | null;
  created_at: string;
  class_enrollments: { count: number }[];
  [column: string]: unknown;
}

export type ArchivedStudent = Pick<
  Student,
  'id' | 'first_name' | 'last_name' | 'preferred_name' | 'grade' | 'archived_at'
>;
