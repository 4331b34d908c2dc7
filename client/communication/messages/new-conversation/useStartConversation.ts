import { useMutation, useQueryClient } from '@tanstack/react-query';
import { supabase } from '../../../core/connection';

export interface StartInput {
  orgId: string;
  memberIds: string[];
  studentId: string | null;
  title?: string;
}

export function useStartConversation() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: async ({ orgId, memberIds, studentId, title }: StartInput): Promise<string> => {
      const answer: { data: unknown; error: Error | null } = await supabase().rpc('start_conversation', {
        p_org: orgId,
        p_member_ids: memberIds,
        p_student: studentId,
        ...(title !== undefined ? { p_title: title } : {}),
      });
      if (answer.error) throw answer.error;
      const data = answer.data;
      return data as string;
    },
    onSuccess: () => void queryClient.invalidateQueries({ queryKey: ['conversations'] }),
  });
}
