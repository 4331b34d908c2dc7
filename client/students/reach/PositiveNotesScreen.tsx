import { useState } from 'react';
import { useSearchParams } from 'react-router';
import { useMe } from '../../core/identity';
import { BackButton, LoadError, RefreshButton, Star } from '../../core/pieces';
import { Card, EmptyState, PageHeader, Screen, SkeletonList } from '../../core/ui';
import { cssColor, textStyle } from '../../core/ui/textStyle';
import { useClasses } from '../roster/useClasses';
import { useStudents } from '../roster/useStudents';
import { NoteRow } from './NoteRow';
import { notedRecently, notesOrder, noteClass } from './reachRules';
import { useFamilyReach } from './useFamilyReach';

/** "/positive-notes": a quick note home, the students longest without one at the top. */
export function PositiveNotesScreen() {
  const me = useMe().data;
  const orgId = me?.active?.org_id;
  const [params] = useSearchParams();
  const reach = useFamilyReach(orgId);
  const roster = useStudents(orgId).data ?? [];
  const classes = useClasses(orgId).data ?? [];
  const [open, setOpen] = useState<string | null>(params.get('student'));
  const [sent, setSent] = useState<ReadonlySet<string>>(new Set());
  const now = Date.now();
  const rows = notesOrder(reach.data ?? []);
  const recent = notedRecently(rows, now);

  return (
    <Screen>
      <PageHeader
        back={<BackButton fallback="/students" />}
        eyebrow={me?.active?.organizations?.name}
        userText={['eyebrow']}
        title="Positive notes"
        subtitle="A quick note home about something good. It goes only to that student’s family, in their language. Students who haven’t had one in a while are at the top."
        actions={<RefreshButton onRefresh={() => reach.refetch()} />}
      />
      {reach.isPending ? (
        <SkeletonList rows={5} />
      ) : reach.isError ? (
        <LoadError error={reach.error} onRetry={() => reach.refetch()} />
      ) : rows.length === 0 ? (
        <EmptyState
          icon={<Star size={32} />}
          title="No students yet"
          body="Add students to your roster to send positive notes home."
        />
      ) : (
        <>
          <Card tone="primary">
            <p
              style={{ margin: 0, ...textStyle('title', 'onPrimarySoft') }}
            >{`${recent} of ${rows.length} students`}</p>
            <p style={{ margin: '0 0 12px', ...textStyle('body', 'onPrimarySoft') }}>
              have had a positive note home in the last 30 days.
            </p>
            <div
              role="progressbar"
              aria-label="Students with a positive note in the last 30 days"
              aria-valuemin={0}
              aria-valuemax={rows.length}
              aria-valuenow={recent}
              style={{ height: 8, borderRadius: 4, background: cssColor('surface'), overflow: 'hidden' }}
            >
              <div
                style={{ width: `${(recent / rows.length) * 100}%`, height: '100%', background: cssColor('primary') }}
              />
            </div>
          </Card>
          {rows.map((row) => (
            <NoteRow
              key={row.student_id}
              row={row}
              now={now}
              classId={noteClass(roster.find((s) => s.id === row.student_id)?.class_enrollments, classes)}
              open={open === row.student_id}
              sent={sent.has(row.student_id)}
              onToggle={() => setOpen((current) => (current === row.student_id ? null : row.student_id))}
              onSent={() => {
                setSent((before) => new Set(before).add(row.student_id));
                setOpen(null);
              }}
            />
          ))}
        </>
      )}
    </Screen>
  );
}

export default PositiveNotesScreen;
