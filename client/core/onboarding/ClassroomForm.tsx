import { useState } from 'react';
import { friendlyError } from '../connection/friendlyError';
import { useAuth } from '../identity/AuthProvider';
import { Button } from '../ui/Button';
import { Card } from '../ui/Card';
import { SwitchRow } from '../ui/Choices';
import { Banner } from '../ui/Feedback';
import { TextField } from '../ui/TextField';
import { textStyle } from '../ui/textStyle';
import { defaultClassroomName } from './onboardingRules';
import { useCreateClassroom } from './useCreateClassroom';

// This form's texts are shown as written, in English, in every language.
export function ClassroomForm() {
  const { user } = useAuth();
  const [name, setName] = useState(() => defaultClassroomName(user?.user_metadata?.full_name));
  const [writesIeps, setWritesIeps] = useState(false);
  const create = useCreateClassroom();

  return (
    <>
      {create.isError && <Banner tone="danger" title={friendlyError(create.error)} />}
      <TextField label="Workspace name" hint="Families will see this name." value={name} onChangeText={setName} />
      <SwitchRow
        title="I write IEPs"
        description="Adds the IEP Assistant for special education teachers and specialists. You can change this later in More."
        value={writesIeps}
        onValueChange={setWritesIeps}
      />
      <Card tone="muted" padding="md">
        <p style={{ margin: 0, ...textStyle('small', 'textMuted') }}>
          Only people you invite can see anything in your workspace. Student information stays private to you, your
          team, and each student’s own family.
        </p>
      </Card>
      <Button
        label="Create workspace"
        size="lg"
        loading={create.isPending}
        disabled={name.trim().length < 2}
        onPress={() => user && create.mutate({ userId: user.id, name, writesIeps })}
      />
    </>
  );
}
