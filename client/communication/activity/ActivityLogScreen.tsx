import { longTime } from '../../core/i18n';
import { useMe } from '../../core/identity';
import { BackButton, FileText, LoadError, RefreshButton } from '../../core/pieces';
import { Card, Divider, EmptyState, PageHeader, Screen, SkeletonList } from '../../core/ui';
import { textStyle } from '../../core/ui/textStyle';
import { activityActor, activityPhrase } from './activityRules';
import { useActivityLog } from './useActivityLog';

// The activity log is a staff screen; its texts are shown as written, in English.

const SHOWN = 200;

/** "/activity": the workspace's permanent record of access and changes, newest first. */
export function ActivityLogScreen() {
  const me = useMe().data;
  const log = useActivityLog(me?.active?.org_id, SHOWN);
  const entries = log.data ?? [];
  return (
    <Screen>
      <PageHeader
        back={<BackButton fallback="/" />}
        eyebrow={me?.active?.organizations?.name}
        userText={['eyebrow']}
        title="Activity log"
        subtitle="A permanent record of who changed student records, who opened protected messages, and changes to staff and settings. It can’t be edited or deleted. Keep it as your record of access."
        actions={<RefreshButton onRefresh={() => log.refetch()} />}
      />
      {log.isPending ? (
        <SkeletonList rows={6} avatar={false} />
      ) : log.isError ? (
        <LoadError error={log.error} onRetry={() => log.refetch()} />
      ) : entries.length === 0 ? (
        <EmptyState
          icon={<FileText size={32} />}
          title="Nothing yet"
          body="Activity will appear here as your team uses Velmora."
        />
      ) : (
        <Card>
          <ul style={{ listStyle: 'none', margin: 0, padding: 0 }}>
            {entries.map((entry, index) => (
              <li key={entry.id} style={{ paddingBottom: 10 }}>
                {index > 0 && <Divider />}
                <p style={{ margin: index > 0 ? '10px 0 0' : 0, ...textStyle('body', 'text') }}>
                  <strong>{activityActor(entry)}</strong> {activityPhrase(entry)}
                </p>
                <p style={{ margin: 0, ...textStyle('caption', 'textMuted') }}>{longTime(entry.created_at)}</p>
              </li>
            ))}
          </ul>
        </Card>
      )}
    </Screen>
  );
}

export default ActivityLogScreen;
