import { useNavigate } from 'react-router';
import { useMe } from '../../core/identity';
import {
  CircleCheck,
  CircleDashed,
  FileText,
  LoadError,
  RefreshButton,
  School,
  ShieldCheck,
  Sparkles,
} from '../../core/pieces';
import { Button, Card, CardHeader, PageHeader, Screen, SkeletonCards, Stat } from '../../core/ui';
import { textStyle } from '../../core/ui/textStyle';
import { TwoStepReminder } from '../two-step';
import { useAdminOverview, usePendingStaffInvites } from './adminQueries';
import { eyebrowFor, schoolLine, setupChecklist } from './adminRules';

// The administration screens are staff tools; their texts are shown as written, in English.

/** The administrator's home: the setup checklist, totals and schools, without student records. */
export function AdminHome() {
  const navigate = useNavigate();
  const me = useMe().data;
  const org = me?.active?.organizations ?? null;
  const orgId = me?.active?.org_id;
  const districtAdmin = me?.role === 'district_admin';
  const overview = useAdminOverview(orgId);
  const invites = usePendingStaffInvites(orgId);
  const rows = overview.data ?? [];
  const pending = invites.data?.length ?? 0;
  const number = new Intl.NumberFormat();
  const total = (field: 'staff' | 'classes' | 'students') => number.format(rows.reduce((sum, r) => sum + r[field], 0));
  const checklist = setupChecklist(rows, pending, org?.message_retention_days, districtAdmin);
  const schools = rows.filter((r) => r.school_id);
  const unassigned = rows.find((r) => !r.school_id);

  return (
    <Screen>
      <PageHeader
        eyebrow={eyebrowFor(org?.kind, me?.role)}
        title={org?.name ?? ''}
        actions={
          <>
            <RefreshButton onRefresh={() => Promise.all([overview.refetch(), invites.refetch()])} />
            <Button
              label="View activity log"
              variant="secondary"
              icon={<FileText size={18} />}
              onPress={() => void navigate('/activity')}
            />
          </>
        }
      />
      <TwoStepReminder />
      {overview.isPending && <SkeletonCards count={2} media={false} />}
      {overview.isError && (
        <LoadError title="Couldn’t load your overview." error={overview.error} onRetry={() => overview.refetch()} />
      )}
      {overview.isSuccess && (
        <>
          {checklist.done < checklist.steps.length && (
            <Card>
              <CardHeader
                title="Get set up"
                icon={<Sparkles size={20} />}
                action={
                  <span
                    style={textStyle('smallStrong', 'textMuted')}
                  >{`${checklist.done} / ${checklist.steps.length}`}</span>
                }
              />
              <ul
                style={{ listStyle: 'none', margin: 0, padding: 0, display: 'flex', flexDirection: 'column', gap: 8 }}
              >
                {checklist.steps.map((step) => (
                  <li key={step.label} style={{ display: 'flex', alignItems: 'center', gap: 10, minHeight: 44 }}>
                    {step.done ? <CircleCheck size={20} aria-hidden /> : <CircleDashed size={20} aria-hidden />}
                    <span style={{ flex: 1, ...textStyle('body', step.done ? 'textMuted' : 'text') }}>
                      {step.label}
                    </span>
                    {!step.done && step.target && (
                      <Button
                        label="Go"
                        variant="ghost"
                        size="sm"
                        accessibilityLabel={`Go: ${step.label}`}
                        onPress={() => void navigate(step.target!)}
                      />
                    )}
                  </li>
                ))}
              </ul>
            </Card>
          )}
          <div style={{ display: 'flex', flexWrap: 'wrap', gap: 12 }}>
            <Stat label="Staff" value={total('staff')} />
            <Stat label="Classes" value={total('classes')} />
            <Stat label="Students" value={total('students')} />
            <Stat label="Invites waiting" value={number.format(pending)} />
          </div>
          <Card>
            <CardHeader title={districtAdmin ? 'Schools' : 'Your school'} icon={<School size={20} />} />
            {schools.length === 0 ? (
              <p style={{ margin: 0, ...textStyle('body', 'textMuted') }}>No schools yet.</p>
            ) : (
              <ul
                style={{ listStyle: 'none', margin: 0, padding: 0, display: 'flex', flexDirection: 'column', gap: 10 }}
              >
                {schools.map((row) => (
                  <li key={row.school_id}>
                    <p style={{ margin: 0, ...textStyle('bodyStrong', 'text') }}>{row.school_name}</p>
                    <p style={{ margin: 0, ...textStyle('small', 'textMuted') }}>{schoolLine(row)}</p>
                  </li>
                ))}
              </ul>
            )}
            {unassigned && (unassigned.staff > 0 || unassigned.students > 0) && (
              <p style={{ margin: 0, ...textStyle('small', 'textMuted') }}>
                {`Not assigned to a school: ${unassigned.staff} staff, ${unassigned.students} students.`}
              </p>
            )}
          </Card>
          <Card tone="muted">
            <CardHeader
              title="You manage schools, staff and settings. Student records, family details and messages stay with each student’s teachers, so admins see totals only."
              icon={<ShieldCheck size={20} />}
              tone="neutral"
            />
          </Card>
        </>
      )}
    </Screen>
  );
}
