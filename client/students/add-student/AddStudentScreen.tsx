import { useState } from 'react';
import { useLocation, useNavigate } from 'react-router';
import { friendlyError } from '../../core/connection';
import { currentSchoolYear } from '../../core/i18n';
import { useMe } from '../../core/identity';
import { ModalHeader } from '../../core/pieces';
import { Banner, Button, Field, Screen, SegmentedControl, TextField } from '../../core/ui';
import { textStyle } from '../../core/ui/textStyle';
import { useAddStudent } from '../roster/useAddStudent';
import { useClasses } from '../roster/useClasses';
import { useCreateClass } from '../roster/useCreateClass';
import styles from './AddStudent.module.css';
import {
  checkStudentForm,
  classControl,
  EMPTY_STUDENT_FORM,
  firstClassName,
  type StudentForm,
} from './addStudentRules';

const CONSENT_OPTIONS = [
  { value: 'granted', label: 'Consent given' },
  { value: 'denied', label: 'No consent' },
  { value: 'unknown', label: 'Not sure yet' },
] as const;

/** "/student/new": adds one student, or several in a row, to the active workspace. */
export function AddStudentScreen() {
  const navigate = useNavigate();
  const location = useLocation();
  const orgId = useMe().data?.active?.org_id;
  const classes = useClasses(orgId).data ?? [];
  const createClass = useCreateClass();
  const addStudent = useAddStudent();
  const [pickedClassId, setPickedClassId] = useState<string | null>(null);
  const [className, setClassName] = useState('');
  const [form, setForm] = useState<StudentForm>(EMPTY_STUDENT_FORM);
  const [messages, setMessages] = useState<Record<string, string>>({});

  // Until the user picks one, the workspace's first class is the chosen one.
  const classId = pickedClassId ?? classes[0]?.id ?? null;
  const control = classControl(classes.length);
  const busy = addStudent.isPending || createClass.isPending;
  const set = (field: keyof StudentForm) => (value: string) => setForm((current) => ({ ...current, [field]: value }));
  const close = () => (location.key !== 'default' ? void navigate(-1) : void navigate('/students', { replace: true }));

  async function save(another: boolean) {
    const checked = checkStudentForm(form);
    if (!checked.ok) {
      setMessages(checked.messages);
      return;
    }
    setMessages({});
    let targetClass = classId;
    if (!targetClass && orgId) {
      try {
        targetClass = await createClass.mutateAsync({
          orgId,
          name: firstClassName(className),
          schoolYear: currentSchoolYear(),
        });
        setPickedClassId(targetClass);
      } catch {
        // The banner shows why; the student is still added, without a class.
      }
    }
    if (!orgId) return;
    let studentId: string;
    try {
      studentId = await addStudent.mutateAsync({ orgId, classId: targetClass, ...checked.value });
    } catch {
      return; // The banner shows the failure and every typed value stays.
    }
    if (another) setForm(EMPTY_STUDENT_FORM);
    else void navigate(`/student/${studentId}`, { replace: true });
  }

  const failure = addStudent.error ?? createClass.error;
  return (
    <Screen panel edges={['top', 'bottom']}>
      <ModalHeader title="Add a student" onClose={close} />
      {failure && <Banner tone="danger" title={friendlyError(failure)} />}
      {control === 'name-first-class' && (
        <TextField
          label="Class name"
          placeholder="e.g. Room 12 Resource"
          hint="We’ll create your first class."
          value={className}
          onChangeText={setClassName}
        />
      )}
      {control === 'choose' && classId && (
        <Field label="Class">
          <SegmentedControl
            label="Class"
            options={classes.map((c) => ({ value: c.id, label: c.name }))}
            value={classId}
            onChange={setPickedClassId}
          />
        </Field>
      )}
      <div className={styles.pair}>
        <TextField
          label="First name"
          autoComplete="off"
          value={form.firstName}
          onChangeText={set('firstName')}
          error={messages.firstName}
        />
        <TextField
          label="Last name"
          autoComplete="off"
          value={form.lastName}
          onChangeText={set('lastName')}
          error={messages.lastName}
        />
      </div>
      <div className={styles.pair}>
        <TextField label="Preferred name (optional)" value={form.preferredName} onChangeText={set('preferredName')} />
        <TextField label="Grade (optional)" placeholder="K, 1, 2…" value={form.grade} onChangeText={set('grade')} />
      </div>
      <Field
        label="Photo / media consent"
        hint="Students without consent can’t appear in class-wide photos. You can still send photos privately to their own family."
      >
        <SegmentedControl
          label="Photo consent"
          options={CONSENT_OPTIONS}
          value={form.mediaConsent}
          onChange={(consent) => setForm((current) => ({ ...current, mediaConsent: consent }))}
        />
      </Field>
      <p style={{ margin: 0, ...textStyle('small', 'textMuted') }}>
        Only add what you need. Don’t enter student ID numbers, birthdates, diagnoses, or addresses here.
      </p>
      <div className={styles.pair}>
        <Button label="Save student" size="lg" loading={busy} onPress={() => void save(false)} />
        <Button
          label="Save & add another"
          size="lg"
          variant="secondary"
          disabled={busy}
          onPress={() => void save(true)}
        />
      </div>
    </Screen>
  );
}
