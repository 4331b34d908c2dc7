import { useState } from 'react';
import { useLocation, useNavigate } from 'react-router';
import { friendlyError } from '../../core/connection';
import { currentSchoolYear, studentName } from '../../core/i18n';
import { useMe } from '../../core/identity';
import { LoadError, ModalHeader } from '../../core/pieces';
import { Banner, Button, Chip, Field, Screen, SegmentedControl, TextField } from '../../core/ui';
import { textStyle } from '../../core/ui/textStyle';
import { useStudents } from '../roster/useStudents';
import { useCreateIepDraft } from './draftMutations';
import { defaultDraftTitle } from './iepRules';
import styles from './Iep.module.css';
import type { DraftKind } from './vocabulary';

type Who = 'roster' | 'placeholder';

/** "/draft/new": a new IEP or progress-report draft, for a roster student or a placeholder. */
export function NewDraftScreen() {
  const navigate = useNavigate();
  const location = useLocation();
  const orgId = useMe().data?.active?.org_id;
  const students = useStudents(orgId);
  const create = useCreateIepDraft();
  const [kind, setKind] = useState<DraftKind>('iep');
  const [who, setWho] = useState<Who>('roster');
  const [studentId, setStudentId] = useState<string | null>(null);
  const [pseudonym, setPseudonym] = useState('Student A');
  const [title, setTitle] = useState('');

  const roster = students.data ?? [];
  const chosen = roster.find((student) => student.id === studentId) ?? null;
  const fallbackTitle = defaultDraftTitle(kind, currentSchoolYear());
  const ready = !!orgId && (who === 'roster' ? !!chosen : pseudonym.trim().length > 0);
  const close = () => (location.key !== 'default' ? void navigate(-1) : void navigate('/iep', { replace: true }));

  function submit() {
    if (!ready || !orgId) return;
    create.mutate(
      {
        orgId,
        kind,
        title: title.trim() || fallbackTitle,
        studentId: who === 'roster' ? chosen!.id : null,
        pseudonym: who === 'placeholder' ? pseudonym.trim() : null,
        grade: who === 'roster' ? chosen!.grade : null,
      },
      { onSuccess: (id) => void navigate(`/draft/${id}`, { replace: true }) },
    );
  }

  return (
    <Screen panel edges={['top', 'bottom']}>
      <ModalHeader title="New draft" onClose={close} />
      {create.error && <Banner tone="danger" title={friendlyError(create.error)} />}
      <Field label="What are you writing?">
        <SegmentedControl
          label="Draft type"
          options={[
            { value: 'iep', label: 'IEP' },
            { value: 'progress_report', label: 'Progress report' },
          ]}
          value={kind}
          onChange={setKind}
        />
      </Field>
      <Field
        label="Who is it for?"
        hint={
          who === 'roster'
            ? 'Linking a student helps you keep track of your drafts. Only you can see them, never families, and the student’s name is removed before anything goes to AI.'
            : 'Nothing identifies the student. Handy for practicing or drafting before a student is on your roster.'
        }
      >
        <SegmentedControl
          label="Student"
          options={[
            { value: 'roster', label: 'A student on my roster' },
            { value: 'placeholder', label: 'Use a placeholder' },
          ]}
          value={who}
          onChange={setWho}
        />
      </Field>
      {who === 'roster' ? (
        students.isError ? (
          <LoadError error={students.error} onRetry={() => students.refetch()} />
        ) : roster.length === 0 && !students.isPending ? (
          <p style={{ margin: 0, ...textStyle('body', 'textMuted') }}>No students on your roster yet.</p>
        ) : (
          <div className={styles.wrap} role="radiogroup" aria-label="Student">
            {roster.map((student) => (
              <Chip
                key={student.id}
                label={`${studentName(student)} ${student.last_name}`}
                selected={student.id === studentId}
                onPress={() => setStudentId(student.id)}
              />
            ))}
          </div>
        )
      ) : (
        <TextField label="Placeholder name" maxLength={40} value={pseudonym} onChangeText={setPseudonym} />
      )}
      <TextField
        label="Draft title (optional)"
        maxLength={120}
        placeholder={fallbackTitle}
        value={title}
        onChangeText={setTitle}
      />
      <Button label="Create draft" size="lg" disabled={!ready} loading={create.isPending} onPress={submit} />
    </Screen>
  );
}
