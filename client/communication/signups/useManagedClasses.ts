import { useQuery } from '@tanstack/react-query';
import { supabase } from '../../core/connection';
import { can, type Me } from '../../core/identity';

export const managedClassesKey = (orgId: string | undefined, userId: string | undefined) =>
  ['managed-classes', orgId, userId] as const;

interface TaughtClass {
  id: string;
  name: string;
  class_staff: { user_id: string }[];
}

/**
 * The classes the user may open sheets and conferences for, oldest first: every class for a
 * coordinator, else the classes they teach when their role may post. The backend checks again.
 */
export async function fetchManagedClasses(orgId: string, userId: string, role: string | null): Promise<TaughtClass[]> {
  const { data, error } = await supabase()
    .from('classes')
    .select('id, name, class_staff(user_id)')
    .eq('org_id', orgId)
    .is('archived_at', null)
    .order('created_at', { ascending: true });
  if (error) throw error;
  const classes = (data ?? []) as TaughtClass[];
  if (role === 'sped_coordinator') return classes;
  if (!can(role, 'post.create')) return [];
  return classes.filter((c) => c.class_staff.some((s) => s.user_id === userId));
}

export function useManagedClasses(me: Me | undefined): TaughtClass[] {
  const orgId = me?.active?.org_id;
  const userId = me?.profile.id;
  return (
    useQuery({
      queryKey: managedClassesKey(orgId, userId),
      queryFn: () => fetchManagedClasses(orgId!, userId!, me?.role ?? null),
      enabled: !!orgId && !!userId,
    }).data ?? []
  );
}
