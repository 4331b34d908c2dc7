import { useConversations } from './useConversations';

/** How many conversations of the workspace are unread (the tab bar's badge). */
export function useUnreadConversations(orgId: string | undefined): number {
  return (useConversations(orgId).data ?? []).filter((c) => c.unread).length;
}
