import type { OrgKind, OrgRole } from './roles';

export interface QuietHours {
  enabled?: boolean;
  start?: string;
  end?: string;
  [key: string]: unknown;
}

export interface Profile {
  id: string;
  full_name: string | null;
  preferred_language: string | null;
  show_iep_tools: boolean | null;
  quiet_hours: QuietHours | null;
  [column: string]: unknown;
}

export interface Organization {
  id: string;
  name: string;
  kind: OrgKind;
  time_zone: string | null;
  require_staff_mfa: boolean;
  email_domains: string[] | null;
  message_retention_days: number;
  draft_retention_days: number;
  [column: string]: unknown;
}

export interface Membership {
  id?: string;
  org_id: string;
  user_id: string;
  role: OrgRole;
  school_id: string | null;
  status: 'active' | 'suspended';
  organizations: Organization | null;
  [column: string]: unknown;
}

export interface Me {
  profile: Profile;
  memberships: Membership[];
  active: Membership | null;
  role: OrgRole | null;
  isStaff: boolean;
}
