import { useState } from 'react';
import { useNavigate } from 'react-router';
import { shortTime } from '../../core/i18n';
import { useMe } from '../../core/identity';
import { BackButton, ChartNoAxesColumn, FileText, LoadError, RefreshButton } from '../../core/pieces';
import { Avatar, Badge, Button, Card, Chip, EmptyState, PageHeader, Screen, SkeletonList, Stat } from '../../core/ui';
import { textStyle } from '../../core/ui/textStyle';
import { reachFilter, reachName, reachStats, reachStatus, type ReachFilter } from './reachRules';
import type { ReachRow } from './reachTypes';
import { useFamilyReach } from './useFamilyReach';

// The reach screens are staff tools; their texts are shown as written, in English.

/** "/family-reach": which families hear from the school and talk back, and which need a nudge. */
export function FamilyReachScreen() {
  const me = useMe().data;
  const orgId = me?.active?.org_id;
  const reach = useFamilyReach(orgId);
  const [filter, setFilter] = useState<ReachFilter>('nudge');
  const now = Date.now();
  const rows = reach.data ?? [];
  const stats = reachStats(rows, now);
  const visible = reachFilter(rows, filter, now);
  const choices: { value: ReachFilter; label: string }[] = [
    { value: 'nudge', label: `Need a nudge (${stats.needNudge})` },
    { value: 'not-joined', label: `Not joined (${stats.total - stats.joined})` },
    { value: 'everyone', label: `Everyone (${stats.total})` },
  ];

  return (
    <Screen maxWidth={1040}>
      <PageHeader
        back={<BackButton fallback="/students" />}
        eyebrow={me?.active?.organizations?.name}
        userText={['eyebrow']}
        title="Family reach"
        subtitle="Which families are opening your updates and talking with you, and which ones you haven’t reached lately."
        actions={<RefreshButton onRefresh={() => reach.refetch()} />}
      />
      {reach.isPending ? (
        <SkeletonList rows={6} />
      ) : reach.isError ? (
        <LoadError error={reach.error} onRetry={() => reach.refetch()} />
      ) : rows.length === 0 ? (
        <EmptyState
          icon={<ChartNoAxesColumn size={32} />}
          title="No students yet"
          body="Add students and invite their families to see reach here."
        />
      ) : (
        <>
          <div style={{ display: 'flex', flexWrap: 'wrap', gap: 12 }}>
            <Stat
              label="Families joined"
              value={`${stats.joined} / ${stats.total}`}
              hint="Students with at least one family member on Velmora"
            />
            <Stat
              label="Opened an update this week"
              value={stats.openedThisWeek}
              hint="Families who read at least one update"
            />
            <Stat label="Need a nudge" value={stats.needNudge} hint="Not joined, or no contact in 2 weeks" />
          </div>
          <div
            role="radiogroup"
            aria-labelledby="reach-show"
            style={{ display: 'flex', flexWrap: 'wrap', gap: 8, alignItems: 'center' }}
          >
            <span id="reach-show" style={textStyle('smallStrong', 'textMuted')}>
              Show
            </span>
            {choices.map((choice) => (
              <Chip
                key={choice.value}
                label={choice.label}
                selected={filter === choice.value}
                onPress={() => setFilter(choice.value)}
              />
            ))}
          </div>
          {visible.length === 0 ? (
            <Card tone="muted">
              <p style={{ margin: 0, ...textStyle('body', 'textMuted') }}>
                Every family here has been in touch recently. Nice work.
              </p>
            </Card>
          ) : (
            visible.map((row) => <ReachCard key={row.student_id} row={row} now={now} />)
          )}
        </>
      )}
    </Screen>
  );
}

function ReachCard({ row, now }: { row: ReachRow; now: number }) {
  const navigate = useNavigate();
  const name = reachName(row);
  const status = reachStatus(row, now);
  const joined = row.family_members > 0;
  const when = (value: string | null, none: string) => (value ? shortTime(value, now) : none);
  const members = `${row.family_members} family ${row.family_members === 1 ? 'member' : 'members'}`;
  return (
    <Card>
      <div style={{ display: 'flex', gap: 16, alignItems: 'flex-start', flexWrap: 'wrap' }}>
        <Avatar name={`${row.first_name} ${row.last_name}`} size={44} />
        <div style={{ flex: '1 1 220px', display: 'flex', flexDirection: 'column', gap: 4, minWidth: 0 }}>
          <h2 style={{ margin: 0, ...textStyle('bodyStrong', 'text') }}>{name}</h2>
          <p style={{ margin: 0, ...textStyle('small', 'textMuted') }}>
            {joined
              ? `${members} · last opened an update ${when(row.last_seen_update, 'never')}`
              : 'Invite their family from the student’s page'}
          </p>
          <p style={{ margin: 0, ...textStyle('small', 'textMuted') }}>
            {`Last message from family: ${when(row.last_message_from_family, 'none')} · to family: ${when(row.last_message_to_family, 'none')}`}
          </p>
          {status ? <Badge label={status} tone="warning" /> : <Badge label="In touch" tone="success" />}
        </div>
        <div style={{ display: 'flex', flexWrap: 'wrap', gap: 8 }}>
          {joined ? (
            <Button
              variant="secondary"
              size="sm"
              label="Message"
              accessibilityLabel={`Message ${name}’s family`}
              onPress={() => void navigate('/conversation/new')}
            />
          ) : (
            <Button
              variant="secondary"
              size="sm"
              label="Invite family"
              accessibilityLabel={`Invite family of ${name}`}
              onPress={() => void navigate(`/student/${encodeURIComponent(row.student_id)}`)}
            />
          )}
          <Button
            variant="ghost"
            size="sm"
            label="Contact log"
            accessibilityLabel={`Contact log of ${name}`}
            icon={<FileText size={16} />}
            onPress={() => void navigate(`/contact-log?student=${encodeURIComponent(row.student_id)}`)}
          />
        </div>
      </div>
    </Card>
  );
}

export default FamilyReachScreen;
