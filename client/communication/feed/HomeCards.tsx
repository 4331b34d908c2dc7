import { useNavigate } from 'react-router';
import { useI18n } from '../../core/i18n';
import { CalendarCheck, ChartNoAxesColumn, LoadError, Star } from '../../core/pieces';
import { Avatar, Button, Card, CardHeader, Pressable, SkeletonList, Text } from '../../core/ui';
import { textStyle } from '../../core/ui/textStyle';
import { studentName } from '../../core/i18n';
import { useStudents } from '../../students';
import { ConversationRow } from '../messages/conversations/ConversationRow';
import { useConversations } from '../messages/conversations/useConversations';

/** How many of the newest conversations the home screen shows. */
const NEWEST_CONVERSATIONS = 3;

/**
 * The newest conversations with their unread state. It reads the same list as the messages
 * tab's badge, so whatever keeps the badge current keeps the card current too.
 */
export function MessagesCard({ orgId }: { orgId: string | undefined }) {
  const { tr } = useI18n();
  const navigate = useNavigate();
  const conversations = useConversations(orgId);
  const newest = (conversations.data ?? []).slice(0, NEWEST_CONVERSATIONS);
  return (
    <Card>
      <CardHeader
        title={tr('Messages')}
        action={<Button label={tr('See all')} variant="ghost" size="sm" onPress={() => void navigate('/messages')} />}
      />
      {conversations.isError ? (
        <LoadError error={conversations.error} onRetry={() => conversations.refetch()} />
      ) : conversations.isPending && orgId ? (
        <SkeletonList rows={NEWEST_CONVERSATIONS} />
      ) : newest.length === 0 ? (
        <Text variant="small" color="textMuted">
          {tr('No conversations yet')}
        </Text>
      ) : (
        <div style={{ marginInline: -16 }}>
          {newest.map((conversation) => (
            <ConversationRow
              key={conversation.id}
              conversation={conversation}
              onOpen={() => void navigate(`/conversation/${conversation.id}`)}
            />
          ))}
        </div>
      )}
    </Card>
  );
}

// Shown as written, in English, like the staff tools it opens.
const TOOLS = [
  { title: 'Positive notes', subtitle: 'Send praise home; see who’s due', route: '/positive-notes', Icon: Star },
  {
    title: 'Family reach',
    subtitle: 'Who’s reading, and who you haven’t reached',
    route: '/family-reach',
    Icon: ChartNoAxesColumn,
  },
  {
    title: 'Conferences and sign-ups',
    subtitle: 'Families pick a time or sign up to help',
    route: '/signups',
    Icon: CalendarCheck,
  },
];

export function ClassroomToolsCard() {
  const navigate = useNavigate();
  return (
    <Card>
      <CardHeader title="Classroom tools" />
      {TOOLS.map(({ title, subtitle, route, Icon }) => (
        <Pressable
          key={route}
          onPress={() => void navigate(route)}
          style={{
            display: 'flex',
            alignItems: 'center',
            gap: 16,
            padding: '12px 8px',
            borderRadius: 16,
            textAlign: 'start',
            width: '100%',
          }}
        >
          <Icon size={20} aria-hidden />
          <span style={{ display: 'flex', flexDirection: 'column' }}>
            <span style={textStyle('body', 'text')}>{title}</span>
            <span style={textStyle('small', 'textMuted')}>{subtitle}</span>
          </span>
        </Pressable>
      ))}
    </Card>
  );
}

export function StudentsCard({ orgId }: { orgId: string | undefined }) {
  const { tr, trn } = useI18n();
  const navigate = useNavigate();
  const students = useStudents(orgId).data ?? [];
  return (
    <Card>
      <CardHeader
        title={tr('Students')}
        action={<Button label={tr('See all')} variant="ghost" size="sm" onPress={() => void navigate('/students')} />}
      />
      <Text variant="display">{String(students.length)}</Text>
      <Text variant="small" color="textMuted">
        {trn('{count} student on your roster', '{count} students on your roster', students.length, {
          count: students.length,
        })}
      </Text>
      <div style={{ display: 'flex', flexWrap: 'wrap', gap: 6 }}>
        {students.slice(0, 8).map((s) => (
          <Avatar key={s.id} name={`${studentName(s)} ${s.last_name}`} size={32} />
        ))}
      </div>
    </Card>
  );
}
