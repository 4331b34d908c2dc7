import { useMutation, useQueryClient } from '@tanstack/react-query';
import type { QuietHoursSettings } from './settingsRules';
import { auth, supabase } from '../../core/connection';
import { expectChanged } from '../../core/writes/expectChanged';

const DELETE_FAILED = 'We couldn’t delete your account. Please try again.';

export function useUpdateOrgSettings() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: async (input: { orgId: string; messageRetentionDays: number; draftRetentionDays: number }) => {
      await expectChanged(
        supabase()
          .from('organizations')
          .update(
            { message_retention_days: input.messageRetentionDays, draft_retention_days: input.draftRetentionDays },
            { count: 'exact' },
          )
          .eq('id', input.orgId),
      );
    },
    onSuccess: () => void queryClient.invalidateQueries({ queryKey: ['me'] }),
  });
}

export function useExportMyData() {
  return useMutation({
    mutationFn: async () => {
      const answer: { data: unknown; error: Error | null } = await supabase().rpc('export_my_data');
      if (answer.error) throw answer.error;
      return answer.data;
    },
  });
}

/** Deletes the account through the server function, then signs out; a refusal keeps the user signed in. */
export function useDeleteAccount() {
  return useMutation({
    mutationFn: async () => {
      const answer: { data: unknown; error: unknown } = await supabase().functions.invoke('delete-account', {
        body: { confirm: 'DELETE' },
      });
      const { data, error } = answer;
      if (error) {
        const response = (error as { context?: Response }).context;
        const body = (await response?.json?.().catch(() => null)) as { message?: unknown } | null;
        throw new Error(typeof body?.message === 'string' && body.message ? body.message : DELETE_FAILED);
      }
      if ((data as { ok?: boolean } | null)?.ok !== true) {
        throw new Error((data as { message?: string } | null)?.message || DELETE_FAILED);
      }
      await auth().signOut();
    },
  });
}

/** Writes one or more of the user's own profile fields and reloads `me`. */
function useProfileUpdate<T>(fields: (value: T) => Record<string, unknown>) {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: async (value: T) => {
      const { data } = await auth().getUser();
      await expectChanged(
        supabase()
          .from('profiles')
          .update(fields(value), { count: 'exact' })
          .eq('id', data.user?.id ?? ''),
      );
    },
    onSuccess: () => void queryClient.invalidateQueries({ queryKey: ['me'] }),
  });
}

export const useSetLanguage = () => useProfileUpdate((code: string) => ({ preferred_language: code }));
export const useSetShowIepTools = () => useProfileUpdate((show: boolean) => ({ show_iep_tools: show }));
export const useSaveQuietHours = () => useProfileUpdate((hours: QuietHoursSettings) => ({ quiet_hours: hours }));

export function useSetMediaConsent() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: async ({ studentId, consent }: { studentId: string; consent: string }) => {
      const { error } = await supabase().rpc('set_media_consent', { p_student: studentId, p_consent: consent });
      if (error) throw error;
    },
    onSuccess: () => void queryClient.invalidateQueries({ queryKey: ['students'] }),
  });
}
