import { useState } from 'react';
import { useParams } from 'react-router';
import { studentName } from '../../core/i18n';
import { useMe } from '../../core/identity';
import { BackButton, UserMinus } from '../../core/pieces';
import { Button, Card, CardHeader, EmptyState, Screen, SkeletonCards } from '../../core/ui';
import { connectedGuardians, fullStudentName } from '../roster/rosterRules';
import { useClasses } from '../roster/useClasses';
import { useStudents } from '../roster/useStudents';
import { ClassesCard } from './ClassesCard';
import type { PendingAction } from './confirmations';
import { FamilyCard } from './FamilyCard';
import { RecordConfirmation } from './RecordConfirmation';
import { recordRights } from './recordRules';
import { StudentIdentity } from './StudentIdentity';
import { TeamCard } from './TeamCard';
import { useTeam } from './useTeam';

// The record's texts are shown as written, in English; it shows no assessment or medical content.

/** "/student/[id]": one student's family, team and classes. */
export function StudentRecordScreen() {
  const { id } = useParams();
  const me = useMe().data;
  const orgId = me?.active?.org_id;
  const students = useStudents(orgId);
  const student = students.data?.find((row) => row.id === id);
  const team = useTeam(student?.id).data ?? [];
  const classes = useClasses(orgId).data ?? [];
  const [pending, setPending] = useState<PendingAction | null>(null);
  const back = <BackButton fallback="/students" />;

  if (students.isPending) {
    return (
      <Screen>
        {back}
        <SkeletonCards count={2} media={false} />
      </Screen>
    );
  }
  if (!student) {
    return (
      <Screen>
        {back}
        <EmptyState title="This student isn’t available." />
      </Screen>
    );
  }

  const first = studentName(student);
  const rights = recordRights(me?.role, me?.profile.id, team);
  const enrolled = classes.filter((row) => student.class_enrollments.some((e) => e.class_id === row.id));
  return (
    <Screen>
      {back}
      <StudentIdentity
        student={student}
        familyReachable={connectedGuardians(student.student_guardians).length > 0}
        maySendPraise={rights.maySendPraise}
      />
      <FamilyCard student={student} orgId={orgId} rights={rights} onAsk={setPending} />
      <TeamCard studentId={student.id} orgId={orgId} team={team} mayExtend={rights.fullAccess} />
      {enrolled.length > 0 && (
        <ClassesCard
          first={first}
          classes={enrolled}
          mayRemove={rights.fullAccess && student.class_enrollments.length > 1}
          onAsk={setPending}
        />
      )}
      {rights.fullAccess && (
        <Card>
          <CardHeader
            title="Remove from roster"
            tone="danger"
            icon={<UserMinus size={20} />}
            subtitle={`Takes ${first} off your roster and ends their family’s access. Records and message history are kept, and you can restore ${first} later.`}
          />
          <div>
            <Button
              variant="dangerSecondary"
              label={`Remove ${first}`}
              accessibilityLabel={`Remove ${fullStudentName(student)} from the roster`}
              onPress={() => setPending({ kind: 'archive' })}
            />
          </div>
        </Card>
      )}
      <RecordConfirmation
        studentId={student.id}
        first={first}
        full={fullStudentName(student)}
        action={pending}
        onClose={() => setPending(null)}
      />
    </Screen>
  );
}
