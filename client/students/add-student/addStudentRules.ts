import { check, lastMessagePerField, studentSchema, type StudentRecord } from '../../core/schemas';
import type { MediaConsent } from '../roster/studentTypes';

export interface StudentForm {
  firstName: string;
  lastName: string;
  preferredName: string;
  grade: string;
  mediaConsent: MediaConsent;
}

export const EMPTY_STUDENT_FORM: StudentForm = {
  firstName: '',
  lastName: '',
  preferredName: '',
  grade: '',
  mediaConsent: 'unknown',
};

export type StudentFormCheck = { ok: true; value: StudentRecord } | { ok: false; messages: Record<string, string> };

// The schema's standard messages speak of "String"; a teacher reads "This" more naturally.
const plainMessage = (message: string) => message.replace('String', 'This');

/** Checks the form with the student rules; empty optional fields count as no value. */
export function checkStudentForm(form: StudentForm): StudentFormCheck {
  const result = check(studentSchema, {
    firstName: form.firstName,
    lastName: form.lastName,
    preferredName: form.preferredName === '' ? null : form.preferredName,
    grade: form.grade === '' ? null : form.grade,
    mediaConsent: form.mediaConsent,
  });
  if (result.ok) return result;
  const issues = result.issues.map((issue) => ({ ...issue, message: plainMessage(issue.message) }));
  return { ok: false, messages: lastMessagePerField(issues) };
}

/** How the class is picked: typed for a first class, chosen among several, or implied by the only one. */
export type ClassControl = 'name-first-class' | 'choose' | 'none';

export function classControl(classCount: number): ClassControl {
  if (classCount === 0) return 'name-first-class';
  return classCount > 1 ? 'choose' : 'none';
}

export function firstClassName(typed: string): string {
  return typed.trim() || 'My class';
}
