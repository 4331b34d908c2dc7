import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect } from 'react';
import { joinLiveChannel, supabase } from '../../../core/connection';
import type { Message } from '../messageTypes';

export const messagesKey = (conversationId: string | undefined) => ['messages', conversationId] as const;

export async function fetchMessages(conversationId: string): Promise<Message[]> {
  const { data, error } = await supabase()
    .from('messages')
    .select('*')
    .eq('conversation_id', conversationId)
    .order('created_at', { ascending: false })
    .limit(300);
  if (error) throw error;
  return ((data ?? []) as Message[]).reverse();
}

/**
 * The conversation's 300 newest messages, oldest first, kept live by the "messages:" channel
 * while the screen shows this conversation.
 */
export function useMessages(conversationId: string | undefined) {
  const queryClient = useQueryClient();
  useEffect(() => {
    if (!conversationId) return;
    return joinLiveChannel(`messages:${conversationId}`, (channel) =>
      channel.on(
        'postgres_changes',
        { event: '*', schema: 'public', table: 'messages', filter: `conversation_id=eq.${conversationId}` },
        () => {
          void queryClient.invalidateQueries({ queryKey: messagesKey(conversationId) });
          void queryClient.invalidateQueries({ queryKey: ['conversations'] });
        },
      ),
    );
  }, [conversationId, queryClient]);

  return useQuery({
    queryKey: messagesKey(conversationId),
    queryFn: () => fetchMessages(conversationId!),
    enabled: !!conversationId,
  });
}
