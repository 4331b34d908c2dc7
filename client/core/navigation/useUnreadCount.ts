/**
 * Conversations of the active workspace marked unread, for the messages tab's badge. Core knows
 * no feature, so the count comes from a source the composition root provides at start-up; until
 * then nothing is unread.
 */
export type UnreadCountSource = (orgId: string | undefined) => number;

let source: UnreadCountSource = () => 0;

/** Called once, before the first render, with a hook that counts the unread conversations. */
export function provideUnreadCount(hook: UnreadCountSource): void {
  source = hook;
}

export function useUnreadCount(orgId: string | undefined): number {
  return source(orgId);
}
