/** A student as embedded in a claim or a booking. */
export interface EmbeddedStudent {
  first_name: string;
  last_name: string;
  preferred_name: string | null;
}

export interface SignupClaim {
  id: string;
  user_id: string;
  quantity: number;
  note: string | null;
  student_id: string | null;
  created_at: string;
  profiles: { full_name: string | null } | null;
  students: EmbeddedStudent | null;
}

export interface SignupItem {
  id: string;
  sheet_id: string;
  label: string;
  needed: number;
  claimed: number;
  position: number;
  signup_claims: SignupClaim[];
}

/** A stored translation of a sheet: title, description and item labels by item id. */
export interface SheetTranslation {
  title?: string;
  description?: string;
  items?: Record<string, string>;
}

export interface SignupSheet {
  id: string;
  class_id: string;
  title: string;
  description: string | null;
  event_at: string | null;
  closed_at: string | null;
  created_at: string;
  source_language: string;
  translations: Record<string, SheetTranslation> | null;
  classes: { name: string; org_id: string };
  signup_items: SignupItem[];
}
