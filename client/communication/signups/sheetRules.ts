import { fullStudentName } from '../../students';
import type { SignupItem, SignupSheet } from './signupTypes';

const DAY = 86_400_000;

/** Families see a sheet without a day, or until a day after its day. */
export function familySeesSheet(sheet: Pick<SignupSheet, 'event_at'>, now: number): boolean {
  return !sheet.event_at || new Date(sheet.event_at).getTime() > now - DAY;
}

/** Closed by the teacher, or its day has passed. */
export function sheetIsClosed(sheet: Pick<SignupSheet, 'closed_at' | 'event_at'>, now: number): boolean {
  return !!sheet.closed_at || (!!sheet.event_at && new Date(sheet.event_at).getTime() <= now);
}

export function sheetTotals(items: readonly Pick<SignupItem, 'claimed' | 'needed'>[]) {
  return items.reduce((sum, item) => ({ claimed: sum.claimed + item.claimed, needed: sum.needed + item.needed }), {
    claimed: 0,
    needed: 0,
  });
}

export function progressPercent(claimed: number, needed: number): number {
  return Math.min(100, (claimed / Math.max(needed, 1)) * 100);
}

/** One claim as staff read it: child (or "A family"), the family member, ×quantity, “note”. */
export function claimLine(claim: SignupItem['signup_claims'][number]): string {
  const parts = [claim.students ? fullStudentName(claim.students) : 'A family'];
  if (claim.profiles?.full_name) parts.push(claim.profiles.full_name);
  let line = parts.join(' · ');
  if (claim.quantity > 1) line += ` · ×${claim.quantity}`;
  if (claim.note) line += ` · “${claim.note}”`;
  return line;
}

export interface FamilyItemControls {
  left: number;
  mine: number | null;
  showSteps: boolean;
  canFewer: boolean;
  canMore: boolean;
  showCancel: boolean;
  showSignUp: boolean;
}

/** What a family member may do on an item, from its counts, their claim and whether it is open. */
export function familyItemControls(
  item: Pick<SignupItem, 'claimed' | 'needed'>,
  mine: number | null,
  open: boolean,
  busy: boolean,
): FamilyItemControls {
  const left = item.needed - item.claimed;
  const showSteps = mine !== null && open && item.needed > 1;
  return {
    left,
    mine,
    showSteps,
    canFewer: showSteps && !busy && (mine ?? 0) > 1,
    canMore: showSteps && !busy && left > 0,
    showCancel: mine !== null && open,
    showSignUp: mine === null && open && left > 0,
  };
}

/** The family's children enrolled in a class, from the students the backend lets them read. */
export function childrenInClass<T extends { class_enrollments: { class_id: string }[] }>(
  students: readonly T[],
  classId: string,
): T[] {
  return students.filter((student) => student.class_enrollments.some((e) => e.class_id === classId));
}
