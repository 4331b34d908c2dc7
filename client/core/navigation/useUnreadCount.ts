/**
 * Conversations of the active workspace marked unread. Messaging is not part of the client yet,
 * so nothing can be unread; the tab bar already shows the badge for any count above zero.
 */
export function useUnreadCount(_orgId: string | undefined): number {
  return 0;
}
