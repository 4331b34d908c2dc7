import { studentName } from '../../core/i18n';
import type { BadgeTone } from '../../core/ui/Feedback';
import type { GuardianLink, MediaConsent, Student } from './studentTypes';

type Named = Pick<Student, 'first_name' | 'last_name' | 'preferred_name'>;

/** "{display name} {last name}": how lists and headings name a student. */
export function fullStudentName(student: Named): string {
  return `${studentName(student)} ${student.last_name}`;
}

/** Avatars are drawn from the legal name, so a preferred name never changes a student's colour. */
export function avatarName(student: Named): string {
  return `${student.first_name} ${student.last_name}`;
}

/** Family members who can currently see the student; restricted ones do not count. */
export function connectedGuardians(guardians: readonly GuardianLink[]): GuardianLink[] {
  return guardians.filter((guardian) => !guardian.access_restricted);
}

function familyPhrase(connected: number): string {
  if (connected === 0) return 'No family connected yet';
  return connected === 1 ? '1 family member connected' : `${connected} family members connected`;
}

export function rosterSubtitle(student: Pick<Student, 'grade' | 'student_guardians'>): string {
  const parts = student.grade ? [`Grade ${student.grade}`] : [];
  parts.push(familyPhrase(connectedGuardians(student.student_guardians).length));
  return parts.join(' · ');
}

/** The roster row's consent badge; students with consent carry none. */
export function rosterConsentBadge(consent: MediaConsent): { label: string; tone: BadgeTone } | null {
  if (consent === 'denied') return { label: 'No photos', tone: 'danger' };
  if (consent === 'unknown') return { label: 'Photo consent?', tone: 'warning' };
  return null;
}

export const ALL_CLASSES = 'all';

export function passesClassFilter(student: Pick<Student, 'class_enrollments'>, filter: string): boolean {
  return filter === ALL_CLASSES || student.class_enrollments.some((enrolment) => enrolment.class_id === filter);
}
