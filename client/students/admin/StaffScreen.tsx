import { Fragment, useState } from 'react';
import { Navigate } from 'react-router';
import { friendlyError } from '../../core/connection';
import { isAdmin, roleLabel, useMe } from '../../core/identity';
import { shortDate, shortTime } from '../../core/i18n';
import { LoadError, RefreshButton, UserPlus } from '../../core/pieces';
import {
  Avatar,
  Badge,
  Banner,
  Button,
  Card,
  Chip,
  Divider,
  EmptyState,
  Field,
  PageHeader,
  Pressable,
  Screen,
  SkeletonList,
} from '../../core/ui';
import { textStyle, USER_TEXT } from '../../core/ui/textStyle';
import { InvitePanel } from './InvitePanel';
import { StaffEditor } from './StaffEditor';
import { useRevokeInvite } from './adminMutations';
import { useOrgStaff, usePendingStaffInvites, useSchools } from './adminQueries';
import { canEditMember } from './adminRules';
import type { StaffMember } from './adminTypes';

const ALL = 'all';
const NONE = 'none';

/** "/staff": the workspace's staff with their editor, waiting invites and the invite panel. */
export function StaffScreen() {
  const me = useMe().data;
  const org = me?.active?.organizations ?? null;
  const orgId = isAdmin(me?.role) ? me?.active?.org_id : undefined;
  const staff = useOrgStaff(orgId);
  const invites = usePendingStaffInvites(orgId);
  const schools = useSchools(orgId).data ?? [];
  const revoke = useRevokeInvite();
  const [inviting, setInviting] = useState(false);
  const [open, setOpen] = useState<string | null>(null);
  const [filter, setFilter] = useState(ALL);
  if (me && !isAdmin(me.role)) return <Navigate to="/" replace />;
  if (!org || !me) return null;

  const myRole = me.role;
  const mySchool = me.active?.school_id ?? null;
  const schoolName = (id: string | null) => schools.find((s) => s.id === id)?.name;
  const withSchool = (label: string, id: string | null) => (schoolName(id) ? `${label} · ${schoolName(id)}` : label);
  const showFilter = myRole === 'district_admin' && schools.length > 1;
  const members = (staff.data ?? []).filter(
    (m) => !showFilter || filter === ALL || (filter === NONE ? !m.school_id : m.school_id === filter),
  );
  const line = (m: StaffMember) =>
    withSchool(roleLabel(m.role, org.kind), m.school_id) +
    (m.last_sign_in_at ? ` · last active ${shortTime(m.last_sign_in_at)}` : ' · hasn’t signed in yet');

  return (
    <Screen>
      <PageHeader
        eyebrow={org.name}
        userText={['eyebrow']}
        title="Staff"
        actions={
          <>
            <RefreshButton onRefresh={() => Promise.all([staff.refetch(), invites.refetch()])} />
            {!inviting && (
              <Button label="Invite staff" icon={<UserPlus size={18} />} onPress={() => setInviting(true)} />
            )}
          </>
        }
      />
      {inviting && (
        <InvitePanel
          org={org}
          myRole={myRole}
          mySchool={mySchool}
          schools={schools}
          onClose={() => setInviting(false)}
        />
      )}
      {(invites.data?.length ?? 0) > 0 && (
        <Card>
          <h2 style={{ margin: 0, ...textStyle('heading', 'text'), fontSize: 18 }}>Waiting to join</h2>
          {revoke.error && <Banner tone="danger" title={friendlyError(revoke.error)} />}
          <ul style={{ listStyle: 'none', margin: 0, padding: 0, display: 'flex', flexDirection: 'column', gap: 8 }}>
            {invites.data!.map((invite) => (
              <li key={invite.id} style={{ display: 'flex', alignItems: 'center', gap: 12 }}>
                <div style={{ flex: 1, minWidth: 0 }}>
                  <p style={{ margin: 0, overflowWrap: 'anywhere', ...textStyle('bodyStrong', 'text') }}>
                    {invite.email}
                  </p>
                  <p style={{ margin: 0, ...textStyle('small', 'textMuted') }}>
                    {`${withSchool(roleLabel(invite.role, org.kind), invite.school_id)} · expires ${shortDate(invite.expires_at)}`}
                  </p>
                </div>
                <Button
                  label="Cancel invite"
                  variant="ghost"
                  size="sm"
                  accessibilityLabel={`Cancel invite, ${invite.email}`}
                  loading={revoke.isPending && revoke.variables?.inviteId === invite.id}
                  onPress={() => revoke.mutate({ orgId: org.id, inviteId: invite.id })}
                />
              </li>
            ))}
          </ul>
        </Card>
      )}
      {showFilter && (
        <Field label="Show staff at">
          <div role="radiogroup" aria-label="Show staff at" style={{ display: 'flex', flexWrap: 'wrap', gap: 8 }}>
            <Chip label="All schools" selected={filter === ALL} onPress={() => setFilter(ALL)} />
            {schools.map((s) => (
              <Chip key={s.id} label={s.name} selected={filter === s.id} onPress={() => setFilter(s.id)} />
            ))}
            <Chip label="No school" selected={filter === NONE} onPress={() => setFilter(NONE)} />
          </div>
        </Field>
      )}
      {staff.isPending && <SkeletonList rows={4} />}
      {staff.isError && <LoadError error={staff.error} onRetry={() => staff.refetch()} />}
      {staff.isSuccess && members.length === 0 && (
        <EmptyState title="No staff here yet" body="Invite teachers and staff with their school email." />
      )}
      {staff.isSuccess && members.length > 0 && (
        <Card padding="sm">
          {members.map((member, index) => {
            const editable = canEditMember(member, { userId: me.profile.id, role: myRole, schoolId: mySchool });
            const name = member.full_name || member.email;
            const content = (
              <div
                style={{
                  display: 'flex',
                  alignItems: 'center',
                  gap: 12,
                  padding: '10px 12px',
                  width: '100%',
                  boxSizing: 'border-box',
                }}
              >
                <div style={{ flex: 1, minWidth: 0, textAlign: 'start' }}>
                  <div style={{ display: 'flex', flexWrap: 'wrap', gap: 6, alignItems: 'center' }}>
                    <span {...USER_TEXT} style={textStyle('bodyStrong', 'text')}>
                      {name}
                    </span>{' '}
                    {member.user_id === me.profile.id && <Badge label="You" />}{' '}
                    {member.status === 'suspended' && <Badge label="Access paused" tone="warning" />}
                  </div>{' '}
                  {member.full_name && (
                    <p style={{ margin: 0, overflowWrap: 'anywhere', ...textStyle('small', 'textMuted') }}>
                      {member.email}
                    </p>
                  )}{' '}
                  <p style={{ margin: 0, ...textStyle('small', 'textMuted') }}>{line(member)}</p>
                </div>{' '}
                <Badge
                  label={member.mfa_enabled ? '2-step on' : '2-step off'}
                  tone={member.mfa_enabled ? 'success' : 'warning'}
                />
              </div>
            );
            return (
              <Fragment key={member.membership_id}>
                {index > 0 && <Divider />}
                <div style={{ display: 'flex', alignItems: 'center', gap: 4, paddingInlineStart: 12 }}>
                  <Avatar name={name} size={40} />
                  {editable ? (
                    <Pressable
                      onPress={() => setOpen(open === member.membership_id ? null : member.membership_id)}
                      aria-description="Shows options to change role, school or access"
                      aria-expanded={open === member.membership_id}
                      style={{ flex: 1, minWidth: 0, borderRadius: 16 }}
                    >
                      {content}
                    </Pressable>
                  ) : (
                    content
                  )}
                </div>
                {open === member.membership_id && (
                  <StaffEditor
                    member={member}
                    org={org}
                    myRole={myRole}
                    schools={schools}
                    onClose={() => setOpen(null)}
                  />
                )}
              </Fragment>
            );
          })}
        </Card>
      )}
    </Screen>
  );
}
