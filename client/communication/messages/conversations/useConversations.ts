import { useQuery } from '@tanstack/react-query';
import { supabase } from '../../../core/connection';
import { useAuth } from '../../../core/identity';
import { isUnread } from '../conversationRules';
import type { Conversation, ConversationRow, Message } from '../messageTypes';

export const conversationsKey = (orgId: string | undefined) => ['conversations', orgId] as const;

const SELECT =
  '*, conversation_members(user_id, last_read_at, profiles(full_name)), students(first_name, preferred_name), messages(*)';

/**
 * The workspace's conversations the backend lets the user read, newest activity first. Each
 * carries its own newest message (not one of the workspace's latest few), so a quiet
 * conversation with an unread message never reads as empty.
 */
export async function fetchConversations(orgId: string, myUserId: string | undefined): Promise<Conversation[]> {
  const { data, error } = await supabase()
    .from('conversations')
    .select(SELECT)
    .eq('org_id', orgId)
    .order('last_message_at', { ascending: false, nullsFirst: false })
    .order('created_at', { referencedTable: 'messages', ascending: false })
    .limit(1, { referencedTable: 'messages' });
  if (error) throw error;
  return ((data ?? []) as (ConversationRow & { messages: Message[] | null })[]).map(({ messages, ...row }) => {
    const last = messages?.[0] ?? null;
    return { ...row, last, unread: isUnread(last, row.conversation_members, myUserId) };
  });
}

export function useConversations(orgId: string | undefined) {
  const { user } = useAuth();
  return useQuery({
    queryKey: conversationsKey(orgId),
    queryFn: () => fetchConversations(orgId!, user?.id),
    enabled: !!orgId && !!user,
  });
}
