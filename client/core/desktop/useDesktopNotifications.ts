import { useEffect } from 'react';
import { supabase } from '../connection/supabase';
import { desktopBridge, desktopNotify } from './bridge';

interface MessageRow {
  org_id?: string;
  sender_id?: string | null;
  is_auto_reply?: boolean | null;
  urgent?: boolean | null;
}

interface PostRow {
  org_id?: string;
  author_id?: string | null;
  kind?: string | null;
}

/** The user is away while the page is hidden or the window lacks focus. */
export function isAway(): boolean {
  return document.visibilityState === 'hidden' || !document.hasFocus();
}

/** The first word of a full name; "someone" only when there is no name at all. */
export function firstName(fullName: string | null | undefined): string {
  if (fullName === null || fullName === undefined) return 'someone';
  const space = fullName.indexOf(' ');
  return space === -1 ? fullName : fullName.slice(0, space);
}

export async function senderFirstName(senderId: string): Promise<string> {
  try {
    const { data, error } = await supabase()
      .from('profiles')
      .select('full_name')
      .eq('id', senderId)
      .single<{ full_name: string | null }>();
    if (error || !data) return 'someone';
    return firstName(data.full_name);
  } catch {
    return 'someone';
  }
}

export async function onNewMessage(
  row: MessageRow,
  userId: string,
  lookupFirstName: (senderId: string) => Promise<string> = senderFirstName,
): Promise<void> {
  if (!row.sender_id || row.sender_id === userId || row.is_auto_reply === true || !isAway()) return;
  const name = await lookupFirstName(row.sender_id);
  desktopNotify(row.urgent === true ? 'Urgent message' : 'New message', `New message from ${name}`);
}

export function onNewPost(row: PostRow, userId: string): void {
  if (row.author_id === userId || !isAway()) return;
  desktopNotify(row.kind === 'urgent' ? 'Urgent update' : 'Class update', 'A new update was shared with you');
}

/**
 * Raises desktop notifications for new messages and class updates of the active workspace while
 * the user is looking elsewhere. These texts are fixed English, as the shell shows them.
 */
export function useDesktopNotifications(userId: string | null | undefined, orgId: string | null | undefined): void {
  useEffect(() => {
    if (!desktopBridge() || !userId || !orgId) return;
    const filter = `org_id=eq.${orgId}`;
    const channel = supabase()
      .channel(`desktop-notify:${orgId}`)
      .on('postgres_changes', { event: 'INSERT', schema: 'public', table: 'messages', filter }, (payload) => {
        void onNewMessage(payload.new, userId);
      })
      .on('postgres_changes', { event: 'INSERT', schema: 'public', table: 'posts', filter }, (payload) => {
        onNewPost(payload.new, userId);
      })
      .subscribe();
    return () => {
      void supabase().removeChannel(channel);
    };
  }, [userId, orgId]);
}
