import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { supabase } from '../../../core/connection';
import type { Message, Sensitivity } from '../messageTypes';
import { messagesKey } from './useMessages';

export interface SendInput {
  body: string;
  sensitivity: Sensitivity;
  urgent?: boolean;
}

/** Sends a message, then tells the backend about it without waiting. */
export function useSendMessage(conversationId: string | undefined) {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: async ({ body, sensitivity, urgent = false }: SendInput): Promise<Message> => {
      const answer: { data: unknown; error: Error | null } = await supabase().rpc('send_message', {
        p_conversation: conversationId,
        p_body: body,
        p_sensitivity: sensitivity,
        p_urgent: urgent,
      });
      if (answer.error) throw answer.error;
      const data = answer.data;
      const row = data as Message;
      void supabase()
        .functions.invoke('on-content', { body: { messageId: row.id } })
        .catch(() => undefined);
      return row;
    },
    onSuccess: () => {
      void queryClient.invalidateQueries({ queryKey: messagesKey(conversationId) });
      void queryClient.invalidateQueries({ queryKey: ['conversations'] });
    },
  });
}

export function useMarkRead(conversationId: string | undefined) {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: async () => {
      if (!conversationId) return;
      const { error } = await supabase().rpc('mark_conversation_read', { p_conversation: conversationId });
      if (error) throw error;
    },
    onSuccess: () => void queryClient.invalidateQueries({ queryKey: ['conversations'] }),
  });
}

export const sensitiveKey = (messageId: string) => ['sensitive', messageId] as const;

export interface SensitiveContent {
  body: string;
  translations: Record<string, string> | null;
}

/** The text of a protected message; every call is recorded by the backend as an opening. */
export function useSensitiveMessage(messageId: string, enabled: boolean) {
  return useQuery({
    queryKey: sensitiveKey(messageId),
    queryFn: async (): Promise<SensitiveContent | null> => {
      const answer: { data: unknown; error: Error | null } = await supabase().rpc('get_sensitive_message', { p_message: messageId });
      if (answer.error) throw answer.error;
      const data = answer.data;
      return ((data ?? []) as SensitiveContent[])[0] ?? null;
    },
    enabled,
    staleTime: Infinity,
  });
}
