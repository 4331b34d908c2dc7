import { useQuery } from '@tanstack/react-query';
import { supabase } from '../../core/connection';
import type { StaffRole } from '../../core/identity';

export interface StaffEntry {
  userId: string;
  role: StaffRole;
  name: string;
}

export const staffDirectoryKey = (orgId: string) => ['staff-directory', orgId] as const;

interface MembershipRow {
  user_id: string;
  role: StaffRole;
  profiles: { full_name: string | null } | null;
}

/** The workspace's active staff, by name, for choosing a colleague. */
export async function fetchStaffDirectory(orgId: string): Promise<StaffEntry[]> {
  const { data, error } = await supabase()
    .from('memberships')
    .select('user_id, role, profiles(full_name)')
    .eq('org_id', orgId)
    .eq('status', 'active')
    .neq('role', 'guardian');
  if (error) throw error;
  const rows = (data ?? []) as unknown as MembershipRow[];
  return rows
    .map((row) => ({ userId: row.user_id, role: row.role, name: row.profiles?.full_name || 'Staff' }))
    .sort((a, b) => a.name.localeCompare(b.name));
}

export function useStaffDirectory(orgId: string, enabled: boolean) {
  return useQuery({ queryKey: staffDirectoryKey(orgId), queryFn: () => fetchStaffDirectory(orgId), enabled });
}
