import { useEffect, useRef } from 'react';
import { joinLiveChannel } from '../connection/liveChannel';
import { supabase } from '../connection/supabase';
import type { QuietHours } from '../identity/types';
import { desktopBridge, desktopNotify } from './bridge';
import { heldSummary, isQuietAt, quietStretches, type HeldCounts } from './quietHours';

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

/**
 * `quiet` says the user is a staff member in quiet time: then only urgent items notify, and the
 * rest are held for the summary at its end.
 */
export async function onNewMessage(
  row: MessageRow,
  userId: string,
  lookupFirstName: (senderId: string) => Promise<string> = senderFirstName,
  quiet = false,
): Promise<void> {
  if (!row.sender_id || row.sender_id === userId || row.is_auto_reply === true || !isAway()) return;
  if (quiet && row.urgent !== true) return;
  const name = await lookupFirstName(row.sender_id);
  desktopNotify(row.urgent === true ? 'Urgent message' : 'New message', `New message from ${name}`);
}

export function onNewPost(row: PostRow, userId: string, quiet = false): void {
  if (row.author_id === userId || !isAway()) return;
  if (quiet && row.kind !== 'urgent') return;
  desktopNotify(row.kind === 'urgent' ? 'Urgent update' : 'Class update', 'A new update was shared with you');
}

/**
 * What quiet time held back from `since` until now: the non-urgent messages and class updates of
 * the workspace from others that the backend lets the user read. They are counted at the source
 * rather than from the notification channel, because the server keeps held messages off that
 * channel altogether.
 */
export async function countHeld(orgId: string, userId: string, since: Date, until: Date): Promise<HeldCounts> {
  const [from, to] = [since.toISOString(), until.toISOString()];
  const [messages, updates] = await Promise.all([
    supabase()
      .from('messages')
      .select('id', { count: 'exact', head: true })
      .eq('org_id', orgId)
      .neq('sender_id', userId)
      .eq('urgent', false)
      .eq('is_auto_reply', false)
      .is('deleted_at', null)
      .gt('created_at', from)
      .lte('created_at', to),
    supabase()
      .from('posts')
      .select('id', { count: 'exact', head: true })
      .eq('org_id', orgId)
      .neq('author_id', userId)
      .neq('kind', 'urgent')
      .is('deleted_at', null)
      .gt('published_at', from)
      .lte('published_at', to),
  ]);
  if (messages.error) throw messages.error;
  if (updates.error) throw updates.error;
  return { messages: messages.count ?? 0, updates: updates.count ?? 0 };
}

/** How often quiet time is looked at; the summary comes at most this long after it ends. */
const QUIET_CHECK_MS = 30_000;

/**
 * Raises desktop notifications for new messages and class updates of the active workspace while
 * the user is looking elsewhere. A staff member's quiet hours (`quietHours`, null for families)
 * hold every non-urgent one, and when quiet time ends while the app runs, one notification sums
 * up what was held. The item notifications are fixed English, as the shell shows them.
 */
export function useDesktopNotifications(
  userId: string | null | undefined,
  orgId: string | null | undefined,
  quietHours: QuietHours | null | undefined,
): void {
  // Read at each event, so a change of settings applies without a new channel.
  const settings = useRef(quietHours);
  settings.current = quietHours;

  useEffect(() => {
    if (!desktopBridge() || !userId || !orgId) return;
    const quietNow = () => isQuietAt(settings.current, new Date());
    const filter = `org_id=eq.${orgId}`;
    const leave = joinLiveChannel(`desktop-notify:${orgId}`, (channel) =>
      channel
        .on('postgres_changes', { event: 'INSERT', schema: 'public', table: 'messages', filter }, (payload) => {
          void onNewMessage(payload.new, userId, senderFirstName, quietNow());
        })
        .on('postgres_changes', { event: 'INSERT', schema: 'public', table: 'posts', filter }, (payload) => {
          onNewPost(payload.new, userId, quietNow());
        }),
    );

    const stretches = quietStretches();
    const check = () => {
      const now = new Date();
      const since = stretches.step(quietNow(), now);
      if (!since) return;
      countHeld(orgId, userId, since, now)
        .then((held) => {
          const summary = heldSummary(held);
          if (summary) desktopNotify(summary.title, summary.body);
        })
        .catch(() => {
          // Without the counts there is nothing true to sum up; the items stay in their lists.
        });
    };
    check();
    const timer = setInterval(check, QUIET_CHECK_MS);
    return () => {
      clearInterval(timer);
      leave();
    };
  }, [userId, orgId]);
}
