import { useNavigate } from 'react-router';
import { useI18n } from '../../../core/i18n';
import { useMe } from '../../../core/identity';
import { LoadError, MessageCircle, RefreshButton, SquarePen } from '../../../core/pieces';
import { useIsWide } from '../../../core/theme';
import { Button, Card, EmptyState, PageHeader, Screen, SkeletonList } from '../../../core/ui';
import { ConversationRow } from './ConversationRow';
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
            <RefreshButton onRefresh={() => conversations.refetch()} />
            {wide && <Button variant="secondary" label={tr('New')} icon={<SquarePen size={18} />} onPress={startNew} />}
          </>
        }
      />
      {conversations.isPending ? (
        <SkeletonList rows={5} />
      ) : conversations.isError ? (
        <LoadError error={conversations.error} onRetry={() => conversations.refetch()} />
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
