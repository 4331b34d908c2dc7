import type { Conversation, ConversationRow, Message } from './messageTypes';

/** The conversation's title, else the names of the other members. */
export function conversationTitle(
  conversation: Pick<ConversationRow, 'title' | 'conversation_members'>,
  myUserId: string | undefined,
  fallback = 'Someone',
): string {
  if (conversation.title) return conversation.title;
  const names = conversation.conversation_members
    .filter((m) => m.user_id !== myUserId)
    .map((m) => m.profiles?.full_name || fallback);
  if (names.length <= 2) return names.join(' & ');
  return `${names.slice(0, 2).join(', ')} +${names.length - 2}`;
}

export function isProtected(message: Pick<Message, 'sensitivity'>): boolean {
  return message.sensitivity !== 'normal';
}

/**
 * Whether the newest message waits for the user: someone else's (one's own auto-reply counts as
 * someone else's, or the family message it answered would never be unread) and newer than what
 * the user has read.
 */
export function isUnread(
  last: Message | null,
  members: ConversationRow['conversation_members'],
  myUserId: string | undefined,
): boolean {
  if (!last) return false;
  if (last.sender_id === myUserId && !last.is_auto_reply) return false;
  const mine = members.find((m) => m.user_id === myUserId);
  return !mine || !mine.last_read_at || new Date(mine.last_read_at).getTime() < new Date(last.created_at).getTime();
}

/** The text of a message for a reader: the stored translation into their language, else the body. */
export function messageText(message: Message, readerLanguage: string): string {
  if (message.source_language !== readerLanguage && message.translations?.[readerLanguage]) {
    return message.translations[readerLanguage];
  }
  return message.body ?? '';
}

type Tr = (text: string, values?: Record<string, string | number>) => string;

/** The second line of a list row: the context and the preview, joined by " · ". */
export function conversationSubtitle(conversation: Conversation, myUserId: string | undefined, lang: string, tr: Tr): string {
  const student = conversation.students;
  const context = student
    ? tr('About {name}', { name: student.preferred_name || student.first_name })
    : conversation.kind === 'staff'
      ? tr('Staff')
      : '';
  const last = conversation.last;
  let preview: string;
  if (!last) preview = tr('No messages yet');
  else if (last.deleted_at) preview = tr('Message removed');
  else if (isProtected(last)) preview = last.sensitivity === 'iep' ? tr('IEP message') : tr('Medical message');
  else if (last.sender_id === myUserId) preview = tr('You: {message}', { message: messageText(last, lang) });
  else preview = messageText(last, lang);
  return [context, preview].filter(Boolean).join(' · ');
}

/** Whether "Seen" shows under the user's own newest message. */
export function seenByOthers(message: Message, members: ConversationRow['conversation_members'], myUserId: string | undefined): boolean {
  const sent = new Date(message.created_at).getTime();
  return members.some(
    (m) => m.user_id !== myUserId && !!m.last_read_at && new Date(m.last_read_at).getTime() >= sent,
  );
}

const NEXT_SENSITIVITY = { normal: 'iep', iep: 'medical', medical: 'normal' } as const;
export const nextSensitivity = (s: Message['sensitivity']) => NEXT_SENSITIVITY[s];

/** Whether a message asks for an on-demand translation into the reader's language. */
export function needsOnDemandTranslation(message: Message, myUserId: string | undefined, readerLanguage: string): boolean {
  return (
    message.sender_id !== myUserId &&
    !isProtected(message) &&
    !message.deleted_at &&
    !!message.body &&
    message.source_language !== readerLanguage &&
    !message.translations?.[readerLanguage]
  );
}
