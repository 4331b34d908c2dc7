import { useI18n, shortTime } from '../../../core/i18n';
import { useAuth } from '../../../core/identity';
import { Lock } from '../../../core/pieces';
import { Avatar, ListRow } from '../../../core/ui';
import { cssColor } from '../../../core/ui/textStyle';
import { conversationSubtitle, conversationTitle, isProtected } from '../conversationRules';
import type { Conversation } from '../messageTypes';

/** One conversation in a list: who, the newest message, when, and whether it is unread. */
export function ConversationRow({ conversation, onOpen }: { conversation: Conversation; onOpen: () => void }) {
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
          userText={['title', 'subtitle']}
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
