import type { OrgRole, StaffRole } from '../../core/identity';

export interface OverviewRow {
  school_id: string | null;
  school_name: string;
  staff: number;
  staff_with_mfa: number;
  classes: number;
  students: number;
  pending_invites: number;
}

export interface StaffMember {
  membership_id: string;
  user_id: string;
  full_name: string;
  email: string;
  role: StaffRole;
  school_id: string | null;
  status: 'active' | 'suspended';
  last_sign_in_at: string | null;
  mfa_enabled: boolean;
}

export interface School {
  id: string;
  org_id: string;
  name: string;
  time_zone: string;
}

export interface PendingInvite {
  id: string;
  email: string;
  role: OrgRole;
  school_id: string | null;
  expires_at: string;
  created_at: string;
}

export interface InviteResult {
  email: string;
  /** `invited`, `already_member`, or another code of the server's. */
  status: string;
  code: string | null;
  emailed: boolean;
}
