import { friendlyError } from '../../core/connection';
import { studentName } from '../../core/i18n';
import { ShieldCheck, UserMinus } from '../../core/pieces';
import { Avatar, Badge, Banner, Button, Card, CardHeader } from '../../core/ui';
import { textStyle } from '../../core/ui/textStyle';
import type { GuardianLink, Student } from '../roster/studentTypes';
import type { PendingAction } from './confirmations';
import { JoinCodeCard } from './JoinCodeCard';
import styles from './Record.module.css';
import { capitalised, guardianName, type RecordRights } from './recordRules';
import { useCreateInvite } from './useCreateInvite';

function GuardianRow({
  guardian,
  rights,
  onAsk,
}: {
  guardian: GuardianLink;
  rights: RecordRights;
  onAsk: (action: PendingAction) => void;
}) {
  const fullName = guardian.profiles?.full_name;
  const name = guardianName(fullName);
  const restricted = guardian.access_restricted;
  return (
    <div className={styles.guardian}>
      <div className={styles.guardianWho}>
        <Avatar name={fullName || 'Family'} size={40} />
        <div style={{ display: 'flex', flexDirection: 'column', gap: 2, minWidth: 0 }}>
          <span style={textStyle('bodyStrong', 'text')}>{name}</span>
          {restricted ? (
            <Badge label="Access restricted" tone="danger" icon={<ShieldCheck size={12} />} />
          ) : (
            <span style={textStyle('small', 'textMuted')}>{capitalised(guardian.relationship)}</span>
          )}
        </div>
      </div>
      <div className={styles.buttons}>
        {rights.mayRestrict && (
          <Button
            variant="secondary"
            size="sm"
            label={restricted ? 'Restore access' : 'Restrict'}
            // The name starts with the words the button shows, so a spoken "Restore access" finds it.
            accessibilityLabel={restricted ? `Restore access for ${name}` : `Restrict ${name}’s access`}
            onPress={() => onAsk({ kind: 'restrict', userId: guardian.user_id, name, restricted: !restricted })}
          />
        )}
        {rights.fullAccess && !restricted && (
          <Button
            variant="dangerSecondary"
            size="sm"
            label="Remove"
            icon={<UserMinus size={16} />}
            accessibilityLabel={`Remove ${name}`}
            onPress={() => onAsk({ kind: 'remove-guardian', userId: guardian.user_id, name })}
          />
        )}
      </div>
    </div>
  );
}

/** The student's family: who is connected, their access, and a join code for someone new. */
export function FamilyCard({
  student,
  orgId,
  rights,
  onAsk,
}: {
  student: Student;
  orgId: string | undefined;
  rights: RecordRights;
  onAsk: (action: PendingAction) => void;
}) {
  const first = studentName(student);
  const invite = useCreateInvite();
  const guardians = student.student_guardians;
  return (
    <Card>
      <CardHeader title="Family" subtitle={`Parents and guardians who get ${first}’s updates and messages.`} />
      {guardians.map((guardian) => (
        <GuardianRow key={guardian.user_id} guardian={guardian} rights={rights} onAsk={onAsk} />
      ))}
      {guardians.length === 0 && (
        <p
          style={{ margin: 0, ...textStyle('body', 'textMuted') }}
        >{`No one from ${first}’s family has joined yet.`}</p>
      )}
      {guardians.some((guardian) => guardian.access_restricted) && (
        <Banner
          tone="warning"
          title="A family member has restricted access"
          body="They can’t see anything about this student."
        />
      )}
      {invite.isError && <Banner tone="danger" title={friendlyError(invite.error)} />}
      {invite.data ? (
        <JoinCodeCard displayName={first} invite={invite.data} />
      ) : (
        rights.mayInviteFamily &&
        orgId && (
          <div>
            <Button
              variant="secondary"
              label="Invite a family member"
              loading={invite.isPending}
              onPress={() =>
                invite.mutate({ orgId, role: 'guardian', studentId: student.id, classId: null, relationship: 'parent' })
              }
            />
          </div>
        )
      )}
    </Card>
  );
}
