import { useState } from 'react';
import { friendlyError } from '../../core/connection';
import type { Organization, OrgRole, StaffRole } from '../../core/identity';
import { roleLabel } from '../../core/identity';
import { Banner, Button, Chip, ConfirmDialog, Field } from '../../core/ui';
import { textStyle } from '../../core/ui/textStyle';
import { useUpdateStaff } from './adminMutations';
import { grantableRoles } from './adminRules';
import type { School, StaffMember } from './adminTypes';

interface Props {
  member: StaffMember;
  org: Organization;
  myRole: OrgRole | null;
  schools: School[];
  onClose: () => void;
}

/** A member's role, school and access. Pausing access confirms first, since it signs them out. */
export function StaffEditor({ member, org, myRole, schools, onClose }: Props) {
  const update = useUpdateStaff();
  const [role, setRole] = useState<StaffRole>(member.role);
  const [school, setSchool] = useState<string | null>(member.school_id);
  const [confirming, setConfirming] = useState(false);
  const place = org.kind === 'school' ? 'school' : 'district';
  const send = (status: 'active' | 'suspended', changes: { role: StaffRole; schoolId: string | null }) =>
    update.mutate({ orgId: org.id, membershipId: member.membership_id, ...changes, status }, { onSuccess: onClose });
  const paused = member.status === 'suspended';

  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 12, padding: '4px 16px 16px' }}>
      {update.error && !confirming && <Banner tone="danger" title={friendlyError(update.error)} />}
      <Field label="Role">
        <div role="radiogroup" aria-label="Role" style={{ display: 'flex', flexWrap: 'wrap', gap: 8 }}>
          {grantableRoles(myRole).map((r) => (
            <Chip key={r} label={roleLabel(r, org.kind)} selected={role === r} onPress={() => setRole(r)} />
          ))}
        </div>
      </Field>
      {myRole === 'district_admin' && schools.length > 0 && (
        <Field label="School">
          <div role="radiogroup" aria-label="School" style={{ display: 'flex', flexWrap: 'wrap', gap: 8 }}>
            {schools.map((s) => (
              <Chip key={s.id} label={s.name} selected={school === s.id} onPress={() => setSchool(s.id)} />
            ))}
            <Chip label="District-wide" selected={school === null} onPress={() => setSchool(null)} />
          </div>
        </Field>
      )}
      <div style={{ display: 'flex', flexWrap: 'wrap', gap: 8 }}>
        <Button
          label="Save"
          size="sm"
          disabled={role === 'school_admin' && !school}
          loading={update.isPending && !confirming}
          onPress={() => send(member.status, { role, schoolId: school })}
        />
        {paused ? (
          <Button
            label="Restore access"
            size="sm"
            variant="secondary"
            onPress={() => send('active', { role: member.role, schoolId: member.school_id })}
          />
        ) : (
          <Button label="Pause access" size="sm" variant="danger" onPress={() => setConfirming(true)} />
        )}
      </div>
      <p style={{ margin: 0, ...textStyle('small', 'textMuted') }}>
        {`Pausing access signs them out of this ${place} right away. Their messages and records stay, as your records policy requires.`}
      </p>
      <ConfirmDialog
        visible={confirming}
        title="Pause access"
        body={`${member.full_name || member.email} is signed out of this ${place} right away. Their messages and records stay.`}
        confirmLabel="Pause access"
        cancelLabel="Cancel"
        tone="danger"
        loading={update.isPending}
        error={update.error ? friendlyError(update.error) : null}
        onConfirm={() => send('suspended', { role: member.role, schoolId: member.school_id })}
        onCancel={() => {
          update.reset();
          setConfirming(false);
        }}
      />
    </div>
  );
}
