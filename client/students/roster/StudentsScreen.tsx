import { useState } from 'react';
import { useNavigate } from 'react-router';
import { can, useMe } from '../../core/identity';
import { ChartNoAxesColumn, LoadError, Lock, RefreshButton, Star, UserPlus, Users } from '../../core/pieces';
import { Button, EmptyState, PageHeader, Screen, SegmentedControl, SkeletonList } from '../../core/ui';
import { textStyle } from '../../core/ui/textStyle';
import { RemovedStudents } from './RemovedStudents';
import { RosterList } from './RosterList';
import { ALL_CLASSES, passesClassFilter } from './rosterRules';
import { useClasses } from './useClasses';
import { useStudents } from './useStudents';

// The students screens are staff tools; their texts are shown as written, in English.

/** "/students": the roster of the active workspace as the backend lets this user see it. */
export function StudentsScreen() {
  const navigate = useNavigate();
  const me = useMe().data;
  const orgId = me?.active?.org_id;
  const role = me?.role;
  const manages = can(role, 'roster.manage');
  const students = useStudents(orgId);
  const classes = useClasses(orgId).data ?? [];
  const [chosenClass, setChosenClass] = useState(ALL_CLASSES);

  // A class that has since gone (or a filter hidden because one class is left) shows everyone.
  const filter = classes.length > 1 && classes.some((c) => c.id === chosenClass) ? chosenClass : ALL_CLASSES;
  const roster = students.data ?? [];
  const visible = roster.filter((student) => passesClassFilter(student, filter));
  const addStudent = () => void navigate('/student/new');

  return (
    <Screen>
      <PageHeader
        title="Students"
        subtitle={roster.length > 0 ? `${roster.length} on your roster` : undefined}
        actions={
          <>
            <RefreshButton onRefresh={() => students.refetch()} />
            {manages && <Button label="Add student" icon={<UserPlus size={18} />} onPress={addStudent} />}
          </>
        }
      />
      {can(role, 'post.create') && roster.length > 0 && (
        <div style={{ display: 'flex', flexWrap: 'wrap', gap: 8 }}>
          <Button
            variant="secondary"
            size="sm"
            label="Positive notes"
            icon={<Star size={16} />}
            onPress={() => void navigate('/positive-notes')}
          />
          <Button
            variant="secondary"
            size="sm"
            label="Family reach"
            icon={<ChartNoAxesColumn size={16} />}
            onPress={() => void navigate('/family-reach')}
          />
        </div>
      )}
      {classes.length > 1 && (
        <SegmentedControl
          label="Filter by class"
          options={[{ value: ALL_CLASSES, label: 'All' }, ...classes.map((c) => ({ value: c.id, label: c.name }))]}
          value={filter}
          onChange={setChosenClass}
        />
      )}
      {/* A failed load would otherwise read as an empty roster, as if the students were gone. */}
      {students.isError && <LoadError error={students.error} onRetry={() => students.refetch()} />}
      {students.isPending ? (
        <SkeletonList rows={4} />
      ) : visible.length === 0 ? (
        <EmptyState
          icon={<Users size={32} />}
          title="Your roster is empty"
          body="Add the students you work with. Then invite each family with a private join code."
          action={manages && <Button label="Add your first student" onPress={addStudent} />}
        />
      ) : (
        <RosterList students={visible} />
      )}
      {manages && <RemovedStudents orgId={orgId} />}
      <p style={{ margin: 0, display: 'flex', gap: 8, alignItems: 'center', ...textStyle('small', 'textSubtle') }}>
        <Lock size={14} aria-hidden="true" style={{ flexShrink: 0 }} />
        Student details are visible only to staff on each student’s team and to that student’s own family.
      </p>
    </Screen>
  );
}
