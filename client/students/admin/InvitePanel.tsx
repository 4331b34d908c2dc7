import { useState } from 'react';
import { APP_URL } from '../../core/connection';
import type { Organization, OrgRole, StaffRole } from '../../core/identity';
import { roleLabel } from '../../core/identity';
import { UserPlus } from '../../core/pieces';
import { Banner, Button, Card, CardHeader, Chip, Field, TextField } from '../../core/ui';
import { textStyle } from '../../core/ui/textStyle';
import { useInviteStaff } from './adminMutations';
import { copiedLinks, grantableRoles, refusalReason, splitList } from './adminRules';
import type { InviteResult, School } from './adminTypes';

interface Props {
  org: Organization;
  myRole: OrgRole | null;
  mySchool: string | null;
  schools: School[];
  onClose: () => void;
}

/** Inviting staff by address, and the links that come back. */
export function InvitePanel({ org, myRole, mySchool, schools, onClose }: Props) {
  const invite = useInviteStaff();
  const district = myRole === 'district_admin';
  const chooseSchool = district && schools.length > 0;
  const [text, setText] = useState('');
  const [role, setRole] = useState<StaffRole>('case_manager');
  const [school, setSchool] = useState<string | null>(district ? (schools[0]?.id ?? null) : mySchool);
  const [results, setResults] = useState<InviteResult[] | null>(null);
  const [copied, setCopied] = useState(false);
  const emails = splitList(text);
  const domains = org.email_domains ?? [];
  const needsSchool = role === 'school_admin' && !school;

  if (results) {
    const emailed = results.some((r) => r.emailed);
    const invited = results.some((r) => r.status === 'invited');
    return (
      <Card>
        <CardHeader title="Invites ready" icon={<UserPlus size={20} />} />
        <p style={{ margin: 0, ...textStyle('body', 'textMuted') }}>
          {emailed
            ? 'We emailed each person their join link. You can also share these yourself.'
            : 'Send each person their join link (it’s tied to their email address and expires in 14 days).'}
        </p>
        <ul style={{ listStyle: 'none', margin: 0, padding: 0, display: 'flex', flexDirection: 'column', gap: 6 }}>
          {results.map((r) => (
            <li key={r.email} style={{ display: 'flex', flexWrap: 'wrap', gap: 8, ...textStyle('body', 'text') }}>
              <span style={{ overflowWrap: 'anywhere' }}>{r.email}</span>
              <span style={textStyle('bodyStrong', r.status === 'invited' ? 'text' : 'textMuted')}>
                {r.status === 'already_member'
                  ? 'Already on staff'
                  : r.code
                    ? `${r.code}${r.emailed ? ' · emailed' : ''}`
                    : refusalReason(r.status)}
              </span>
            </li>
          ))}
        </ul>
        <div style={{ display: 'flex', flexWrap: 'wrap', gap: 8 }}>
          {invited && (
            <Button
              label={copied ? 'Copied' : 'Copy all links'}
              variant="secondary"
              onPress={() =>
                void navigator.clipboard.writeText(copiedLinks(results, APP_URL)).then(() => setCopied(true))
              }
            />
          )}
          <Button
            label="Invite more"
            variant="secondary"
            onPress={() => {
              setResults(null);
              setText('');
              setCopied(false);
            }}
          />
          <Button label="Done" variant="ghost" onPress={onClose} />
        </div>
      </Card>
    );
  }

  return (
    <Card>
      <CardHeader title="Invite staff" icon={<UserPlus size={20} />} />
      {invite.error && <Banner tone="danger" title={invite.error.message} />}
      <TextField
        label="Email addresses"
        multiline
        value={text}
        onChangeText={setText}
        autoCapitalize="none"
        autoCorrect="off"
        inputMode="email"
        placeholder={`one per line, like jordan@${domains[0] ?? 'lincolnschools.org'}`}
        hint={`Up to 200 at a time. Staff must use ${domains.length ? domains.map((d) => `@${d}`).join(' or ') : 'their school email'}.`}
      />
      <Field label="Role">
        <div role="radiogroup" aria-label="Role" style={{ display: 'flex', flexWrap: 'wrap', gap: 8 }}>
          {grantableRoles(myRole).map((r) => (
            <Chip
              key={r}
              label={roleLabel(r, org.kind)}
              selected={role === r}
              onPress={() => {
                setRole(r);
                if (r === 'school_admin' && !school) setSchool(schools[0]?.id ?? null);
              }}
            />
          ))}
        </div>
      </Field>
      {chooseSchool && (
        <Field label="School">
          <div role="radiogroup" aria-label="School" style={{ display: 'flex', flexWrap: 'wrap', gap: 8 }}>
            {schools.map((s) => (
              <Chip key={s.id} label={s.name} selected={school === s.id} onPress={() => setSchool(s.id)} />
            ))}
            {role !== 'school_admin' && (
              <Chip label="District-wide" selected={school === null} onPress={() => setSchool(null)} />
            )}
          </div>
        </Field>
      )}
      <div style={{ display: 'flex', flexWrap: 'wrap', gap: 8 }}>
        <Button
          label={emails.length > 1 ? `Invite ${emails.length} people` : 'Invite'}
          disabled={emails.length === 0 || needsSchool}
          loading={invite.isPending}
          onPress={() =>
            invite.mutate(
              { orgId: org.id, emails, role, schoolId: school },
              { onSuccess: (answer) => setResults(answer) },
            )
          }
        />
        <Button label="Cancel" variant="ghost" onPress={onClose} />
      </div>
    </Card>
  );
}
