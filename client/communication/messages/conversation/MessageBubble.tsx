import { useState } from 'react';
import { useI18n, longTime } from '../../../core/i18n';
import { Lock, TriangleAlert } from '../../../core/pieces';
import { Badge, Pressable } from '../../../core/ui';
import { cssColor, textStyle } from '../../../core/ui/textStyle';
import { TranslatedText } from '../../feed/TranslatedText';
import { useOnDemandTranslation } from '../../feed/useOnDemandTranslation';
import { isProtected, needsOnDemandTranslation } from '../conversationRules';
import type { Message } from '../messageTypes';
import { useSensitiveMessage } from './messageOperations';

export interface BubbleProps {
  message: Message;
  mine: boolean;
  myUserId: string | undefined;
  /** The sender's name when it is shown above the bubble. */
  shownName: string | null;
}

/** One message: the user's own on the end side, others' on the start side. */
export function MessageBubble({ message, mine, myUserId, shownName }: BubbleProps) {
  const { tr } = useI18n();
  const locked = isProtected(message) && !message.deleted_at;
  const who = mine ? tr('You') : (shownName ?? tr('Message'));
  const textColor = mine && !locked ? 'onBubbleMine' : 'text';
  const sideCorner = mine ? { borderEndEndRadius: 6 } : { borderEndStartRadius: 6 };
  return (
    <div
      role="group"
      aria-label={`${who}, ${longTime(message.created_at)}`}
      style={{
        maxWidth: '78%',
        alignSelf: mine ? 'flex-end' : 'flex-start',
        borderRadius: 22,
        ...sideCorner,
        padding: '10px 14px',
        display: 'flex',
        flexDirection: 'column',
        gap: 6,
        background: cssColor(locked ? 'sensitiveSoft' : mine ? 'bubbleMine' : 'bubbleTheirs'),
        border: locked ? `1px solid ${cssColor('sensitive')}` : undefined,
      }}
    >
      {message.urgent && <Badge tone="danger" label={tr('Urgent')} icon={<TriangleAlert size={12} />} />}
      {message.deleted_at ? (
        <p style={{ margin: 0, fontStyle: 'italic', ...textStyle('body', textColor) }}>{tr('Message removed')}</p>
      ) : locked ? (
        <ProtectedBody message={message} />
      ) : (
        <OrdinaryBody message={message} myUserId={myUserId} color={textColor} mine={mine} />
      )}
    </div>
  );
}

function OrdinaryBody({
  message,
  myUserId,
  color,
  mine,
}: {
  message: Message;
  myUserId: string | undefined;
  color: 'text' | 'onBubbleMine';
  mine: boolean;
}) {
  const { lang } = useI18n();
  const onDemand = useOnDemandTranslation(
    { messageId: message.id },
    lang,
    needsOnDemandTranslation(message, myUserId, lang),
  );
  const fetched = Object.fromEntries(
    Object.entries(onDemand.data ?? {}).filter(([, value]) => typeof value === 'string'),
  ) as Record<string, string>;
  return (
    <TranslatedText
      text={message.body ?? ''}
      sourceLanguage={message.source_language}
      translations={{ ...(message.translations ?? {}), ...fetched }}
      readerLanguage={lang}
      color={color}
      linkColor={mine ? 'onBubbleMine' : 'primary'}
    />
  );
}

function ProtectedBody({ message }: { message: Message }) {
  const { tr, lang } = useI18n();
  const [opened, setOpened] = useState(false);
  const content = useSensitiveMessage(message.id, opened);
  const kind = message.sensitivity === 'iep' ? tr('IEP message') : tr('Medical message');
  if (!opened) {
    return (
      <Pressable
        onPress={() => setOpened(true)}
        aria-description={tr('Opens this protected message. Opening it is recorded.')}
        style={{ display: 'flex', alignItems: 'center', gap: 8, minHeight: 44 }}
      >
        <Lock size={18} color={cssColor('sensitive')} aria-hidden="true" />
        <span style={{ display: 'flex', flexDirection: 'column' }}>
          <span style={textStyle('bodyStrong', 'sensitive')}>{kind}</span>{' '}
          <span style={textStyle('caption', 'text')}>{tr('Tap to view')}</span>
        </span>
      </Pressable>
    );
  }
  if (content.isPending) return <span style={textStyle('small', 'text')}>{tr('Opening…')}</span>;
  const body = content.data;
  return (
    <>
      <span style={{ display: 'flex', alignItems: 'center', gap: 6 }}>
        <Lock size={14} color={cssColor('sensitive')} aria-hidden="true" />
        <span style={textStyle('caption', 'sensitive')}>
          {message.sensitivity === 'iep' ? tr('IEP · protected') : tr('Medical · protected')}
        </span>
      </span>
      <TranslatedText
        text={body?.body ?? ''}
        sourceLanguage={message.source_language}
        translations={body?.translations ?? {}}
        readerLanguage={lang}
        linkColor="sensitive"
      />
    </>
  );
}
