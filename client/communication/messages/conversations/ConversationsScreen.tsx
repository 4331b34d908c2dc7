import { useNavigate } from 'react-router';
import { useI18n, shortTime } from '../../../core/i18n';
import { useAuth, useMe } from '../../../core/identity';
import { Lock, MessageCircle, RotateCcw, SquarePen } from '../../../core/pieces';
import { useIsWide } from '../../../core/theme';
import { Avatar, Button, Card, EmptyState, IconButton, ListRow, PageHeader, Screen, SkeletonList } from '../../../core/ui';
import { cssColor } from '../../../core/ui/textStyle';
import { conversationSubtitle, conversationTitle, isProtected } from '../conversationRules';
import type { Conversation } from '../messageTypes';
import { useConversations } from './useConversations';

/** "/messages": the conversations of the active workspace, newest activity first. */
export function ConversationsScreen() {
  const navigate = useNavigate();
  const { tr } = useI18n();
  const wide = useIsWide();
  const me = useMe().data;
  const conversations = useConversations(me?.active?.org_id);
  const startNew = () => void navigate('/conversation/new');
  const rows = conversations.data ?? [];

  return (
    <Screen>
      <PageHeader
        title={tr('Messages')}
        actions={
          <>
            <IconButton
              icon={<RotateCcw size={20} />}
              // Stands in for pull-to-refresh; the catalogues have no word for it, so it is English.
              label="Refresh"
              onPress={() => void conversations.refetch()}
            />
            {wide && (
              <Button variant="secondary" label={tr('New')} icon={<SquarePen size={18} />} onPress={startNew} />
            )}
          </>
        }
      />
      {conversations.isPending ? (
        <SkeletonList rows={5} />
      ) : rows.length === 0 ? (
        <EmptyState
          icon={<MessageCircle size={32} />}
          title={tr('No conversations yet')}
          body={
            me?.isStaff
              ? tr('Start a private conversation with a student’s family or team.')
              : tr('Send a message to your child’s teacher any time. They’ll reply during school hours.')
          }
          action={<Button label={tr('Start a conversation')} onPress={startNew} />}
        />
      ) : (
        <Card padding="xs">
          {rows.map((conversation) => (
            <ConversationRow
              key={conversation.id}
              conversation={conversation}
              onOpen={() => void navigate(`/conversation/${conversation.id}`)}
            />
          ))}
        </Card>
      )}
    </Screen>
  );
}

function ConversationRow({ conversation, onOpen }: { conversation: Conversation; onOpen: () => void }) {
  const { tr, lang } = useI18n();
  const { user } = useAuth();
  const title = conversationTitle(conversation, user?.id, tr('Someone'));
  const locked = !!conversation.last && isProtected(conversation.last);
  // The avatar and the unread dot stand beside the row's button, so that the button's name stays
  // its texts.
  return (
    <div style={{ display: 'flex', alignItems: 'center' }}>
      <span aria-hidden="true" style={{ marginInlineStart: 16, display: 'inline-flex' }}>
        <span style={{ position: 'relative', display: 'inline-flex' }}>
          <Avatar name={title} size={48} />
          {locked && (
            <span
              aria-hidden="true"
              style={{
                position: 'absolute',
                insetInlineEnd: -2,
                bottom: -2,
                width: 20,
                height: 20,
                borderRadius: 10,
                display: 'grid',
                placeItems: 'center',
                background: cssColor('sensitive'),
              }}
            >
              <Lock size={12} color={cssColor('onPrimary')} />
            </span>
          )}
        </span>
      </span>
      <div style={{ flex: 1, minWidth: 0 }}>
        <ListRow
          title={title}
          subtitle={conversationSubtitle(conversation, user?.id, lang, tr)}
          trailingText={shortTime(conversation.last_message_at) || undefined}
          emphasized={conversation.unread}
          accessibilityHint={tr('Opens the conversation')}
          onPress={onOpen}
        />
      </div>
      {conversation.unread && (
        <span
          role="img"
          aria-label={tr('Unread')}
          style={{
            width: 10,
            height: 10,
            borderRadius: 5,
            background: cssColor('primary'),
            flexShrink: 0,
            marginInlineEnd: 16,
          }}
        />
      )}
    </div>
  );
}
