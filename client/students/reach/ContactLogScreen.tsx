import { useState } from 'react';
import { useSearchParams } from 'react-router';
import { friendlyError } from '../../core/connection';
import { dayLabel, timeLabel } from '../../core/i18n';
import { useMe } from '../../core/identity';
import {
  BackButton,
  CalendarCheck,
  ClipboardList,
  Download,
  FileText,
  LoadError,
  Lock,
  Megaphone,
  MessageCircle,
  RefreshButton,
  Star,
} from '../../core/pieces';
import { Badge, Banner, Button, Card, Divider, EmptyState, PageHeader, Screen, SkeletonList } from '../../core/ui';
import { cssColor, textStyle } from '../../core/ui/textStyle';
import { saveTextFile } from '../files/saveTextFile';
import { fullStudentName } from '../roster/rosterRules';
import { useStudents } from '../roster/useStudents';
import { contactLogCsv, contactLogFileName, detailsText, groupByDay, isProtected, kindLabel } from './contactLogRules';
import type { ContactEntry } from './reachTypes';
import { useContactLog } from './useContactLog';

/** "/contact-log?student=…": every contact with one student's family, newest first, as a CSV too. */
export function ContactLogScreen() {
  const [params] = useSearchParams();
  const studentId = params.get('student') ?? undefined;
  const orgId = useMe().data?.active?.org_id;
  const student = useStudents(orgId).data?.find((row) => row.id === studentId);
  const heading = student ? fullStudentName(student) : 'Student';
  const log = useContactLog(studentId);
  const entries = log.data ?? [];
  const [downloadError, setDownloadError] = useState<unknown>(null);

  const download = async () => {
    setDownloadError(null);
    try {
      await saveTextFile(contactLogFileName(heading), contactLogCsv(entries), 'text/csv');
    } catch (error) {
      setDownloadError(error);
    }
  };

  return (
    <Screen>
      <PageHeader
        back={<BackButton fallback={studentId ? `/student/${encodeURIComponent(studentId)}` : '/students'} />}
        eyebrow="Contact log"
        title={heading}
        subtitle="Every message, update, positive note, conference and sign-up with this family, newest first. Protected IEP and medical messages are listed without their text."
        actions={
          <>
            <RefreshButton onRefresh={() => log.refetch()} />
            {entries.length > 0 && (
              <Button
                variant="secondary"
                label="Download (CSV)"
                icon={<Download size={18} />}
                onPress={() => void download()}
              />
            )}
          </>
        }
      />
      {downloadError !== null && <Banner tone="danger" title={friendlyError(downloadError)} />}
      {log.isPending && studentId ? (
        <SkeletonList rows={6} avatar={false} />
      ) : log.isError ? (
        <LoadError error={log.error} onRetry={() => log.refetch()} />
      ) : entries.length === 0 ? (
        <EmptyState
          icon={<FileText size={32} />}
          title="Nothing yet"
          body="Messages, updates and meetings with this family will be listed here."
        />
      ) : (
        groupByDay(entries).map((group) => (
          <Card key={group.day}>
            <h2 style={{ margin: '0 0 8px', ...textStyle('bodyStrong', 'text') }}>{dayLabel(group.entries[0].at)}</h2>
            {group.entries.map((entry, index) => (
              <div key={`${entry.at}-${entry.kind}-${index}`}>
                {index > 0 && <Divider />}
                <EntryRow entry={entry} />
              </div>
            ))}
          </Card>
        ))
      )}
    </Screen>
  );
}

function EntryIcon({ entry }: { entry: ContactEntry }) {
  const color = cssColor(entry.direction === 'from_family' ? 'accent' : 'primary');
  const props = { size: 20, color, 'aria-hidden': true, style: { flexShrink: 0, marginTop: 2 } } as const;
  if (isProtected(entry)) return <Lock {...props} />;
  if (entry.kind === 'message') return <MessageCircle {...props} />;
  if (entry.kind === 'praise') return <Star {...props} />;
  if (entry.kind === 'conference') return <CalendarCheck {...props} />;
  if (entry.kind === 'signup') return <ClipboardList {...props} />;
  return <Megaphone {...props} />;
}

function EntryRow({ entry }: { entry: ContactEntry }) {
  const line = [
    kindLabel(entry.kind),
    entry.direction === 'from_family' ? 'from family' : 'to family',
    ...(entry.person ? [entry.person] : []),
    timeLabel(entry.at),
  ].join(' · ');
  const details = detailsText(entry);
  return (
    <div style={{ display: 'flex', gap: 12, padding: '10px 0' }}>
      <EntryIcon entry={entry} />
      <div style={{ display: 'flex', flexDirection: 'column', gap: 4, minWidth: 0, flex: 1 }}>
        <p style={{ margin: 0, ...textStyle('smallStrong', 'text') }}>{line}</p>
        {details && (
          <p
            style={{
              margin: 0,
              ...textStyle('small', isProtected(entry) ? 'textMuted' : 'text'),
              whiteSpace: 'pre-line',
              overflowWrap: 'anywhere',
            }}
          >
            {details}
          </p>
        )}
        {entry.seen !== null && (
          <div style={{ display: 'flex', flexWrap: 'wrap', gap: 6 }}>
            {entry.seen ? <Badge label="Opened" tone="success" /> : <Badge label="Not opened yet" />}
            {entry.acknowledged && <Badge label="Acknowledged" tone="success" />}
          </div>
        )}
      </div>
    </div>
  );
}

export default ContactLogScreen;
