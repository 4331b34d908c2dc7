import { useState, type KeyboardEvent } from 'react';
import { friendlyError } from '../../../core/connection';
import { useI18n } from '../../../core/i18n';
import { can, useMe } from '../../../core/identity';
import { Lock, LockOpen, Send, TriangleAlert } from '../../../core/pieces';
import { Banner, Button, IconButton } from '../../../core/ui';
import { cssColor, textStyle } from '../../../core/ui/textStyle';
import { nextSensitivity } from '../conversationRules';
import type { Sensitivity } from '../messageTypes';
import { useSendMessage } from './messageOperations';

/** The banners and the input row under a conversation; one send at a time. */
export function Composer({ conversationId }: { conversationId: string }) {
  const { tr } = useI18n();
  const role = useMe().data?.role;
  const send = useSendMessage(conversationId);
  const [text, setText] = useState('');
  const [sensitivity, setSensitivity] = useState<Sensitivity>('normal');
  const [urgent, setUrgent] = useState(false);
  const [failure, setFailure] = useState<unknown>(null);

  const submit = () => {
    const body = text.trim();
    if (!body || send.isPending) return;
    setFailure(null);
    send.mutate(
      { body, sensitivity, urgent },
      {
        onSuccess: () => {
          setText('');
          setSensitivity('normal');
          setUrgent(false);
        },
        onError: (error) => setFailure(error),
      },
    );
  };
  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === 'Enter' && !event.shiftKey && !event.nativeEvent.isComposing) {
      event.preventDefault();
      submit();
    }
  };

  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 8 }}>
      {failure !== null && <Banner tone="danger" title={tr(friendlyError(failure))} />}
      {urgent && (
        <Banner
          tone="danger"
          icon={<TriangleAlert size={18} />}
          title={tr('Marked urgent')}
          body={tr('Notifies right away, even outside school hours. For emergencies, always call the school or 911.')}
        />
      )}
      {sensitivity !== 'normal' && (
        <Banner
          tone="sensitive"
          icon={<Lock size={18} />}
          title={
            sensitivity === 'iep' ? tr('Sending as a protected IEP message') : tr('Sending as a protected medical message')
          }
          body={tr('It won’t appear in notifications, can’t be forwarded, and every view is recorded.')}
        />
      )}
      <div style={{ display: 'flex', alignItems: 'flex-end', gap: 8 }}>
        {can(role, 'message.sensitive') && (
          <IconButton
            icon={
              sensitivity === 'normal' ? (
                <LockOpen size={22} color={cssColor('textMuted')} />
              ) : (
                <Lock size={22} color={cssColor('sensitive')} />
              )
            }
            label={sensitivity === 'normal' ? tr('Mark as IEP or medical (protected)') : tr('Remove protection')}
            onPress={() => setSensitivity(nextSensitivity(sensitivity))}
          />
        )}
        <IconButton
          icon={<TriangleAlert size={22} color={cssColor(urgent ? 'danger' : 'textMuted')} />}
          label={urgent ? tr('Remove urgent') : tr('Mark as urgent')}
          onPress={() => setUrgent((v) => !v)}
        />
        <textarea
          aria-label={tr('Message')}
          placeholder={tr('Write a message…')}
          maxLength={8000}
          value={text}
          onChange={(e) => setText(e.target.value)}
          onKeyDown={onKeyDown}
          rows={1}
          style={{
            flex: 1,
            minWidth: 0,
            minHeight: 48,
            maxHeight: 140,
            fieldSizing: 'content',
            boxSizing: 'border-box',
            resize: 'none',
            padding: '12px 16px',
            borderRadius: 24,
            border: `1px solid ${cssColor('borderInput')}`,
            background: cssColor('surface'),
            ...textStyle('body', 'text'),
          }}
        />
        <Button label={tr('Send')} icon={<Send size={18} />} loading={send.isPending} onPress={submit} />
      </div>
    </div>
  );
}
