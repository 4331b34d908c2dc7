import { useState } from 'react';
import { Navigate } from 'react-router';
import { friendlyError } from '../../core/connection';
import { useMe } from '../../core/identity';
import { LoadError, Plus, RefreshButton, School as SchoolIcon } from '../../core/pieces';
import {
  Banner,
  Button,
  Card,
  IconTile,
  PageHeader,
  Screen,
  SegmentedControl,
  SkeletonList,
  TextField,
  Field,
} from '../../core/ui';
import { textStyle, USER_TEXT } from '../../core/ui/textStyle';
import { useSaveSchool } from './adminMutations';
import { useAdminOverview, useSchools } from './adminQueries';
import { FORM_ZONES, initialZone, zoneLabel } from './adminRules';
import type { School } from './adminTypes';

function deviceZone(): string {
  return Intl.DateTimeFormat().resolvedOptions().timeZone;
}

function SchoolForm({ orgId, school, onDone }: { orgId: string; school?: School; onDone: () => void }) {
  const save = useSaveSchool();
  const [name, setName] = useState(school?.name ?? '');
  const [zone, setZone] = useState(initialZone(school?.time_zone ?? deviceZone()));
  return (
    <Card>
      {save.error && <Banner tone="danger" title={friendlyError(save.error)} />}
      <TextField label="School name" value={name} onChangeText={setName} placeholder="Lincoln Elementary School" />
      <Field label="Time zone">
        <SegmentedControl label="Time zone" options={FORM_ZONES} value={zone} onChange={setZone} />
      </Field>
      <div style={{ display: 'flex', gap: 8 }}>
        <Button
          label={school ? 'Save' : 'Add school'}
          disabled={name.trim().length < 2}
          loading={save.isPending}
          onPress={() => save.mutate({ orgId, id: school?.id, name, timeZone: zone }, { onSuccess: onDone })}
        />
        <Button label="Cancel" variant="ghost" onPress={onDone} />
      </div>
    </Card>
  );
}

/** "/schools": the district's schools, added and edited by its district administrators. */
export function SchoolsScreen() {
  const me = useMe().data;
  const orgId = me?.active?.org_id;
  const schools = useSchools(me?.role === 'district_admin' ? orgId : undefined);
  const overview = useAdminOverview(me?.role === 'district_admin' ? orgId : undefined);
  const [editing, setEditing] = useState<string | null>(null);
  if (me && me.role !== 'district_admin') return <Navigate to="/" replace />;
  const rowFor = (id: string) => overview.data?.find((r) => r.school_id === id);

  return (
    <Screen>
      <PageHeader
        eyebrow={me?.active?.organizations?.name}
        userText={['eyebrow']}
        title="Schools"
        actions={
          <>
            <RefreshButton onRefresh={() => schools.refetch()} />
            {editing !== 'new' && (
              <Button label="Add school" icon={<Plus size={18} />} onPress={() => setEditing('new')} />
            )}
          </>
        }
      />
      {editing === 'new' && orgId && <SchoolForm orgId={orgId} onDone={() => setEditing(null)} />}
      {schools.isPending && <SkeletonList rows={2} />}
      {schools.isError && <LoadError error={schools.error} onRetry={() => schools.refetch()} />}
      {schools.isSuccess && schools.data.length > 0 && (
        <Card>
          <ul style={{ listStyle: 'none', margin: 0, padding: 0, display: 'flex', flexDirection: 'column', gap: 12 }}>
            {schools.data.map((school) => {
              if (editing === school.id && orgId) {
                return (
                  <li key={school.id}>
                    <SchoolForm orgId={orgId} school={school} onDone={() => setEditing(null)} />
                  </li>
                );
              }
              const row = rowFor(school.id);
              const line = `${zoneLabel(school.time_zone)} time${row ? ` · ${row.staff} staff · ${row.students} students` : ''}`;
              return (
                <li key={school.id} style={{ display: 'flex', alignItems: 'center', gap: 12 }}>
                  <IconTile icon={<SchoolIcon size={20} />} />
                  <div style={{ flex: 1, minWidth: 0 }}>
                    <p {...USER_TEXT} style={{ margin: 0, ...textStyle('bodyStrong', 'text') }}>
                      {school.name}
                    </p>
                    <p style={{ margin: 0, ...textStyle('small', 'textMuted') }}>{line}</p>
                  </div>
                  <Button
                    label="Edit"
                    variant="ghost"
                    size="sm"
                    accessibilityLabel={`Edit ${school.name}`}
                    onPress={() => setEditing(school.id)}
                  />
                </li>
              );
            })}
          </ul>
        </Card>
      )}
      <p style={{ margin: 0, ...textStyle('small', 'textMuted') }}>
        To make someone a principal or school admin, invite them from Staff (or change their role there) and choose
        their school.
      </p>
    </Screen>
  );
}
