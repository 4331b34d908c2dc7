import { useQueryClient } from '@tanstack/react-query';
import { useEffect, useRef } from 'react';
import { useParams } from 'react-router';
import { useI18n, longTime } from '../../../core/i18n';
import { useAuth, useMe } from '../../../core/identity';
import { BackButton } from '../../../core/pieces';
import { Avatar, Screen, Skeleton } from '../../../core/ui';
import { textStyle, USER_TEXT } from '../../../core/ui/textStyle';
import { useConversations } from '../conversations/useConversations';
import { conversationTitle, seenByOthers } from '../conversationRules';
import type { Conversation, Message } from '../messageTypes';
import { Composer } from './Composer';
import { MessageBubble } from './MessageBubble';
import { useMarkRead } from './messageOperations';
import { useMessages } from './useMessages';

/** "/conversation/[id]": one conversation, live, with the composer under it. */
export function ConversationScreen() {
  const { id } = useParams();
  const { tr } = useI18n();
  const { user } = useAuth();
  const me = useMe().data;
  const queryClient = useQueryClient();
  const conversation = useConversations(me?.active?.org_id).data?.find((c) => c.id === id);
  const messages = useMessages(id);
  const markRead = useMarkRead(id);
  const newestId = messages.data?.at(-1)?.id;
  const endRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (newestId) markRead.mutate();
    endRef.current?.scrollIntoView({ block: 'end' });
    // eslint-disable-next-line react-hooks/exhaustive-deps -- marks read once per newest message
  }, [newestId]);

  // Protected texts opened here are not kept once the screen closes: a later opening asks the
  // backend again, and is recorded again.
  useEffect(() => () => queryClient.removeQueries({ queryKey: ['sensitive'] }), [id, queryClient]);

  const title = conversation ? conversationTitle(conversation, user?.id, tr('Someone')) : '';
  const student = conversation?.students;

  return (
    <Screen
      scroll={false}
      footer={
        id ? (
          <div
            style={{
              width: '100%',
              maxWidth: 872,
              margin: '0 auto',
              boxSizing: 'border-box',
              padding: '8px 16px 16px',
            }}
          >
            <Composer conversationId={id} />
          </div>
        ) : undefined
      }
    >
      <header style={{ display: 'flex', alignItems: 'center', gap: 12 }}>
        <BackButton fallback="/messages" />
        {conversation && <Avatar name={title} size={40} />}
        <div style={{ display: 'flex', flexDirection: 'column', minWidth: 0 }}>
          <h1 {...USER_TEXT} style={{ margin: 0, ...textStyle('title', 'text') }}>
            {title}
          </h1>
          {student && (
            <span style={textStyle('small', 'textMuted')}>
              {tr('About {name}', { name: student.preferred_name || student.first_name })}
            </span>
          )}
        </div>
      </header>
      {/* The messages scroll on their own under the header; reachable by keyboard to scroll. */}
      <section
        aria-label={tr('Messages')}
        tabIndex={0}
        style={{
          flex: 1,
          minHeight: 0,
          overflowY: 'auto',
          display: 'flex',
          flexDirection: 'column',
          gap: 4,
          padding: '8px 0',
        }}
      >
        {messages.isPending ? (
          [220, 160, 260, 120].map((width, i) => (
            <div key={width} style={{ alignSelf: i % 2 ? 'flex-end' : 'flex-start' }}>
              <Skeleton width={width} height={44} radius={22} />
            </div>
          ))
        ) : (messages.data ?? []).length === 0 ? (
          <p style={{ margin: 'auto', ...textStyle('body', 'textMuted') }}>{tr('Say hello 👋')}</p>
        ) : (
          <MessageList messages={messages.data!} conversation={conversation} myUserId={user?.id} />
        )}
        <div ref={endRef} />
      </section>
    </Screen>
  );
}

function MessageList({
  messages,
  conversation,
  myUserId,
}: {
  messages: Message[];
  conversation: Conversation | undefined;
  myUserId: string | undefined;
}) {
  const { tr } = useI18n();
  const members = conversation?.conversation_members ?? [];
  const nameOf = (userId: string | null) =>
    members.find((m) => m.user_id === userId)?.profiles?.full_name || tr('Someone');
  const myNewest = [...messages].reverse().find((m) => m.sender_id === myUserId && !!myUserId);
  return (
    <>
      {messages.map((message, i) => {
        const mine = !!myUserId && message.sender_id === myUserId;
        const showName = !mine && messages[i - 1]?.sender_id !== message.sender_id;
        const name = showName ? nameOf(message.sender_id) : null;
        const seen = message.id === myNewest?.id && seenByOthers(message, members, myUserId);
        const meta = [longTime(message.created_at), message.edited_at ? tr('edited') : '', seen ? tr('Seen') : '']
          .filter(Boolean)
          .join(' · ');
        return (
          <div key={message.id} style={{ display: 'flex', flexDirection: 'column', gap: 2, marginTop: name ? 8 : 0 }}>
            {name && (
              <span {...USER_TEXT} style={{ ...textStyle('caption', 'textMuted'), paddingInline: 14 }}>
                {name}
              </span>
            )}
            <MessageBubble message={message} mine={mine} myUserId={myUserId} shownName={name} />
            <span
              style={{
                ...textStyle('caption', 'textSubtle'),
                alignSelf: mine ? 'flex-end' : 'flex-start',
                paddingInline: 8,
              }}
            >
              {meta}
            </span>
          </div>
        );
      })}
    </>
  );
}
