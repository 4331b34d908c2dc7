import { useMutation, useQueryClient } from '@tanstack/react-query';
import { supabase } from '../../core/connection';
import type { StaffRole } from '../../core/identity';
import { adminOverviewKey, orgStaffKey, schoolsKey, staffInvitesKey } from './adminQueries';
import type { InviteResult } from './adminTypes';
import { expectChanged } from '../../core/writes/expectChanged';

const INVITE_FAILED = 'Couldn’t send the invites. Please try again.';

export function useSaveSchool() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: async ({
      orgId,
      id,
      name,
      timeZone,
    }: {
      orgId: string;
      id?: string;
      name: string;
      timeZone: string;
    }) => {
      const row = { org_id: orgId, name: name.trim(), time_zone: timeZone };
      if (id) {
        await expectChanged(supabase().from('schools').update(row, { count: 'exact' }).eq('id', id));
        return;
      }
      const { error } = await supabase().from('schools').insert(row);
      if (error) throw error;
    },
    onSuccess: (_data, { orgId }) => {
      void queryClient.invalidateQueries({ queryKey: schoolsKey(orgId) });
      void queryClient.invalidateQueries({ queryKey: adminOverviewKey(orgId) });
    },
  });
}

/** The function's message on a refusal, whatever status it came with. */
async function refusalMessage(error: unknown): Promise<string> {
  const response = (error as { context?: Response } | null)?.context;
  if (response && typeof response.json === 'function') {
    const body = (await response.json().catch(() => null)) as { message?: unknown } | null;
    if (body && typeof body.message === 'string' && body.message) return body.message;
  }
  return INVITE_FAILED;
}

export function useInviteStaff() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: async (input: { orgId: string; emails: string[]; role: StaffRole; schoolId: string | null }) => {
      const reply: { data: unknown; error: unknown } = await supabase().functions.invoke('invite-staff', {
        body: input,
      });
      if (reply.error) throw new Error(await refusalMessage(reply.error));
      const answer = reply.data as { ok?: boolean; message?: string; results?: InviteResult[] } | null;
      if (answer?.ok !== true) throw new Error(answer?.message || INVITE_FAILED);
      return answer.results ?? [];
    },
    onSuccess: (_data, { orgId }) => {
      void queryClient.invalidateQueries({ queryKey: staffInvitesKey(orgId) });
      void queryClient.invalidateQueries({ queryKey: adminOverviewKey(orgId) });
    },
  });
}

export function useRevokeInvite() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: async ({ inviteId }: { orgId: string; inviteId: string }) => {
      await expectChanged(
        supabase()
          .from('invites')
          .update({ revoked_at: new Date().toISOString() }, { count: 'exact' })
          .eq('id', inviteId),
      );
    },
    onSuccess: (_data, { orgId }) => void queryClient.invalidateQueries({ queryKey: staffInvitesKey(orgId) }),
  });
}

export function useUpdateStaff() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: async (input: {
      orgId: string;
      membershipId: string;
      role: StaffRole;
      schoolId: string | null;
      status: 'active' | 'suspended';
    }) => {
      const { error } = await supabase().rpc('update_staff_membership', {
        p_membership: input.membershipId,
        p_role: input.role,
        p_school: input.schoolId,
        p_status: input.status,
      });
      if (error) throw error;
    },
    onSuccess: (_data, { orgId }) => {
      void queryClient.invalidateQueries({ queryKey: orgStaffKey(orgId) });
      void queryClient.invalidateQueries({ queryKey: adminOverviewKey(orgId) });
    },
  });
}

export function useSetEmailDomains() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: async ({ orgId, domains }: { orgId: string; domains: string[] }) => {
      const { error } = await supabase().rpc('set_org_email_domains', { p_org: orgId, p_domains: domains });
      if (error) throw error;
    },
    onSuccess: () => void queryClient.invalidateQueries({ queryKey: ['me'] }),
  });
}
