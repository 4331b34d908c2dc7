import { useState } from 'react';
import { friendlyError } from '../connection/friendlyError';
import { useAuth } from '../identity/AuthProvider';
import { Button } from '../ui/Button';
import { Card } from '../ui/Card';
import { SegmentedControl } from '../ui/Choices';
import { Banner } from '../ui/Feedback';
import { TextField } from '../ui/TextField';
import { textStyle } from '../ui/textStyle';
import { canCreateOrganization, schoolsToCreate, staffEmailDomain, type OrganizationKind } from './onboardingRules';
import { SchoolFields } from './SchoolFields';
import { TermsCheck } from './TermsCheck';
import { useCreateOrganization } from './useCreateOrganization';

// Shown when the address has no domain part, so the sentences still read as intended.
const EXAMPLE_DOMAIN = 'yourdistrict.org';

// This form's texts are shown as written, in English, in every language.
export function OrganizationForm() {
  const { user } = useAuth();
  const [kind, setKind] = useState<OrganizationKind>('district');
  const [name, setName] = useState('');
  const [schools, setSchools] = useState<string[]>(['']);
  const [accepted, setAccepted] = useState(false);
  const create = useCreateOrganization();
  const domain = staffEmailDomain(user?.email);
  const shownDomain = domain || EXAMPLE_DOMAIN;
  const district = kind === 'district';

  return (
    <>
      {create.isError && <Banner tone="danger" title={friendlyError(create.error)} />}
      <SegmentedControl
        label="What are you setting up?"
        value={kind}
        onChange={setKind}
        options={[
          { value: 'district', label: 'A district' },
          { value: 'school', label: 'One school' },
        ]}
      />
      <TextField
        label={district ? 'District name' : 'School name'}
        placeholder={district ? 'Springfield Public Schools' : 'Lincoln Elementary School'}
        hint="Staff and families will see this name."
        value={name}
        onChangeText={setName}
      />
      <Card tone="muted" padding="md">
        <p style={{ margin: 0, ...textStyle('small', 'text') }}>
          Staff email domain: @<span style={textStyle('smallStrong', 'text')}>{shownDomain}</span>
        </p>
        <p style={{ margin: 0, ...textStyle('small', 'textMuted') }}>
          {`Only people with an @${shownDomain} email can join as staff. It comes from the email you signed up with, which must be your school or district address. You can add more domains later in settings.`}
        </p>
      </Card>
      {district && <SchoolFields schools={schools} onChange={setSchools} />}
      <TermsCheck kind={kind} accepted={accepted} onChange={setAccepted} />
      <Card tone="muted" padding="md">
        <p style={{ margin: 0, ...textStyle('small', 'textMuted') }}>
          As an admin you’ll manage schools, staff and settings. You won’t see student records: each teacher sees only
          their own students and families.
        </p>
      </Card>
      <Button
        label={district ? 'Create district' : 'Create school'}
        size="lg"
        loading={create.isPending}
        disabled={!canCreateOrganization(kind, name, accepted, schools)}
        onPress={() =>
          create.mutate({ name, kind, emailDomain: domain, schools: schoolsToCreate(kind, name, schools) })
        }
      />
    </>
  );
}
