import type { Student } from '../../students';

/** Tomorrow at 07:30, local time. */
export function defaultSendAt(now: Date = new Date()): Date {
  const at = new Date(now);
  at.setDate(at.getDate() + 1);
  at.setHours(7, 30, 0, 0);
  return at;
}

/** The students enrolled in the class, and those of the tagged set who are. */
export function classStudents(students: Student[], classId: string | undefined): Student[] {
  return students.filter((s) => s.class_enrollments.some((e) => e.class_id === classId));
}

export function submitLabel(sendLater: boolean, sendAt: string, audience: 'class' | 'tagged', taggedCount: number) {
  if (sendLater) return `Schedule for ${sendAt}`;
  if (audience === 'tagged') return taggedCount === 1 ? 'Send to 1 family' : `Send to ${taggedCount} families`;
  return 'Post to class';
}

export function tagFieldLabel(audience: 'class' | 'tagged', hasPhotos: boolean) {
  if (audience === 'tagged') return 'Tag students (required)';
  return hasPhotos ? 'Tag every student in the photos' : 'Tag students';
}

/** The message a submission stops with before anything is sent, or null to go on. */
export function submitProblem(message: string, photoCount: number, sendLater: boolean, sendAt: Date, now: number) {
  if (message.trim() === '' && photoCount === 0) return 'Add a message or at least one photo.';
  if (sendLater && sendAt.getTime() < now + 120_000) return 'Pick a time at least a few minutes from now.';
  return null;
}

/** The consent banner's body for the blocked students. */
export function consentBannerBody(reason: 'no_consent' | 'shared_photos', names: string[]) {
  const joined = names.join(', ');
  const verb = names.length === 1 ? 'doesn’t' : 'don’t';
  return reason === 'no_consent'
    ? `${joined} ${verb} have photo consent. Switch to “Only tagged students’ families” to send privately.`
    : `${joined} ${verb} have photo consent. Send a separate post to each family instead.`;
}

/** How many photos one update holds. */
export const MAX_PHOTOS = 10;

/** Says that the last photos of a pick did not fit into the update. */
export function photosLeftOut(count: number): string {
  const which = count === 1 ? 'the last photo was' : `the last ${count} photos were`;
  return `An update holds up to ${MAX_PHOTOS} photos, so ${which} left out.`;
}
