import { useNavigate } from 'react-router';
import { useI18n } from '../../core/i18n';
import { CalendarCheck, ChartNoAxesColumn, Star } from '../../core/pieces';
import { Avatar, Button, Card, CardHeader, Pressable, Text } from '../../core/ui';
import { textStyle } from '../../core/ui/textStyle';
import { studentName } from '../../core/i18n';
import { useStudents } from '../../students';

/** Conversations arrive with messaging; until then the card says there are none. */
export function MessagesCard() {
  const { tr } = useI18n();
  const navigate = useNavigate();
  return (
    <Card>
      <CardHeader
        title={tr('Messages')}
        action={<Button label={tr('See all')} variant="ghost" size="sm" onPress={() => void navigate('/messages')} />}
      />
      <Text variant="small" color="textMuted">
        {tr('No conversations yet')}
      </Text>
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
