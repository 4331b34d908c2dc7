import type { PostgrestError } from '@supabase/supabase-js';
import { useQuery } from '@tanstack/react-query';
import { supabase } from '../../core/connection';
import type { OverviewRow, PendingInvite, School, StaffMember } from './adminTypes';

type RpcAnswer = { data: unknown; error: PostgrestError | null };

export const adminOverviewKey = (orgId: string | undefined) => ['admin-overview', orgId] as const;
export const orgStaffKey = (orgId: string | undefined) => ['org-staff', orgId] as const;
export const schoolsKey = (orgId: string | undefined) => ['schools', orgId] as const;
export const staffInvitesKey = (orgId: string | undefined) => ['staff-invites', orgId] as const;

/** Totals per school for the workspace's administrators. */
export function useAdminOverview(orgId: string | undefined) {
  return useQuery({
    queryKey: adminOverviewKey(orgId),
    enabled: !!orgId,
    queryFn: async () => {
      const answer: RpcAnswer = await supabase().rpc('admin_overview', { p_org: orgId });
      if (answer.error) throw answer.error;
      return (answer.data ?? []) as OverviewRow[];
    },
  });
}

/** The workspace's staff, paused members included, with their sign-in addresses. */
export function useOrgStaff(orgId: string | undefined) {
  return useQuery({
    queryKey: orgStaffKey(orgId),
    enabled: !!orgId,
    queryFn: async () => {
      const answer: RpcAnswer = await supabase().rpc('list_org_staff', { p_org: orgId });
      if (answer.error) throw answer.error;
      return (answer.data ?? []) as StaffMember[];
    },
  });
}

export function useSchools(orgId: string | undefined) {
  return useQuery({
    queryKey: schoolsKey(orgId),
    enabled: !!orgId,
    queryFn: async () => {
      const { data, error } = await supabase().from('schools').select('*').eq('org_id', orgId!).order('name');
      if (error) throw error;
      return (data ?? []) as School[];
    },
  });
}

/** Staff invitations not yet accepted, cancelled or expired, newest first. */
export function usePendingStaffInvites(orgId: string | undefined) {
  return useQuery({
    queryKey: staffInvitesKey(orgId),
    enabled: !!orgId,
    queryFn: async () => {
      const { data, error } = await supabase()
        .from('invites')
        .select('id, email, role, school_id, expires_at, created_at')
        .eq('org_id', orgId!)
        .neq('role', 'guardian')
        .is('accepted_at', null)
        .is('revoked_at', null)
        .gt('expires_at', new Date().toISOString())
        .order('created_at', { ascending: false });
      if (error) throw error;
      return (data ?? []) as PendingInvite[];
    },
  });
}
