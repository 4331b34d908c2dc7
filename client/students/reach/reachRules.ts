import { studentName } from '../../core/i18n';
import type { ReachRow } from './reachTypes';

export const TWO_WEEKS_MS = 1_209_600_000;
export const THIS_WEEK_MS = 604_800_000;
export const NOTE_DUE_MS = 2_592_000_000;

export type ReachStatus = 'No family has joined yet' | 'No contact in 2 weeks' | null;

function time(value: string | null): number {
  return value ? new Date(value).getTime() : Number.NEGATIVE_INFINITY;
}

/** Why a family needs a nudge, or null when they are in touch. */
export function reachStatus(row: ReachRow, now: number = Date.now()): ReachStatus {
  if (row.family_members === 0) return 'No family has joined yet';
  const latest = Math.max(
    time(row.last_message_to_family),
    time(row.last_message_from_family),
    time(row.last_positive_note),
    time(row.last_seen_update),
  );
  return now - latest > TWO_WEEKS_MS ? 'No contact in 2 weeks' : null;
}

export type ReachFilter = 'nudge' | 'not-joined' | 'everyone';

export function reachFilter(rows: readonly ReachRow[], filter: ReachFilter, now: number = Date.now()): ReachRow[] {
  if (filter === 'everyone') return [...rows];
  if (filter === 'not-joined') return rows.filter((row) => row.family_members === 0);
  return rows.filter((row) => reachStatus(row, now) !== null);
}

export interface ReachStats {
  total: number;
  joined: number;
  openedThisWeek: number;
  needNudge: number;
}

export function reachStats(rows: readonly ReachRow[], now: number = Date.now()): ReachStats {
  return {
    total: rows.length,
    joined: rows.filter((row) => row.family_members > 0).length,
    openedThisWeek: rows.filter((row) => now - time(row.last_seen_update) < THIS_WEEK_MS).length,
    needNudge: rows.filter((row) => reachStatus(row, now) !== null).length,
  };
}

/** "{display name} {last name}". */
export function reachName(row: Pick<ReachRow, 'first_name' | 'preferred_name' | 'last_name'>): string {
  return `${studentName(row)} ${row.last_name}`;
}

/** Students without a note first, then the longest since their last note; ties by last name. */
export function notesOrder(rows: readonly ReachRow[]): ReachRow[] {
  return [...rows].sort(
    (a, b) => time(a.last_positive_note) - time(b.last_positive_note) || a.last_name.localeCompare(b.last_name),
  );
}

export function noteDue(row: ReachRow, now: number = Date.now()): boolean {
  return now - time(row.last_positive_note) > NOTE_DUE_MS;
}

/** Rows whose last note is less than 30 days old. */
export function notedRecently(rows: readonly ReachRow[], now: number = Date.now()): number {
  return rows.filter((row) => now - time(row.last_positive_note) < NOTE_DUE_MS).length;
}

export const NOTE_TEMPLATES = [
  '{name} worked so hard today, and it showed!',
  'I noticed {name} helping a classmate today. That kindness made our room a better place.',
  '{name} made great progress in reading this week.',
  '{name} shared a wonderful idea in class today.',
  '{name} kept trying on a tricky problem today and figured it out.',
] as const;

export function noteTemplates(name: string): string[] {
  return NOTE_TEMPLATES.map((template) => template.replaceAll('{name}', name));
}

/** A chip's label: the whole text up to 48 characters, else its first 46 and "…". */
export function chipLabel(text: string): string {
  const characters = graphemes(text);
  return characters.length > 48 ? `${characters.slice(0, 46).join('')}…` : text;
}

/** The class a note goes to: the student's first enrolment in a class of the user's list. */
export function noteClass(
  enrollments: readonly { class_id: string }[] | undefined,
  classes: readonly { id: string }[],
): string | null {
  return enrollments?.find((e) => classes.some((c) => c.id === e.class_id))?.class_id ?? null;
}

/** The text's user-perceived characters, so a cut never splits a letter from its accent. */
function graphemes(text: string): string[] {
  if (typeof Intl.Segmenter === 'function') {
    return Array.from(new Intl.Segmenter(undefined, { granularity: 'grapheme' }).segment(text), (s) => s.segment);
  }
  return Array.from(text);
}
