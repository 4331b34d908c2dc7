import type { MeetingSlot } from './conferenceTypes';
import { slotDay } from './slotLabels';

export interface DayGroup<T> {
  day: string;
  slots: T[];
}

/** Times grouped by their day label in `lang`, in order of first appearance. */
export function groupByDay<T extends { starts_at: string }>(slots: readonly T[], lang: string): DayGroup<T>[] {
  const groups = new Map<string, DayGroup<T>>();
  for (const slot of slots) {
    const day = slotDay(slot.starts_at, lang);
    const group = groups.get(day);
    if (group) group.slots.push(slot);
    else groups.set(day, { day, slots: [slot] });
  }
  return [...groups.values()];
}

const endsAfter = (slot: Pick<MeetingSlot, 'ends_at'>, now: number) => new Date(slot.ends_at).getTime() > now;
const startsAfter = (slot: Pick<MeetingSlot, 'starts_at'>, now: number) => new Date(slot.starts_at).getTime() > now;

/** Families see a conference while one of its times has not ended. */
export function familySeesConference(slots: readonly Pick<MeetingSlot, 'ends_at'>[], now: number): boolean {
  return slots.some((slot) => endsAfter(slot, now));
}

export function conferenceFinished(slots: readonly Pick<MeetingSlot, 'ends_at'>[], now: number): boolean {
  return !familySeesConference(slots, now);
}

export function hasStarted(slot: Pick<MeetingSlot, 'starts_at'>, now: number): boolean {
  return !startsAfter(slot, now);
}

/** Times a family can still book. */
export function openTimes<T extends Pick<MeetingSlot, 'booked_by' | 'starts_at'>>(
  slots: readonly T[],
  now: number,
): T[] {
  return slots.filter((slot) => !slot.booked_by && startsAfter(slot, now));
}

/**
 * The chosen child's time, whichever of the child's family members booked it (a child has one
 * time per conference); without a child, any time the user booked.
 */
export function familyTime<T extends Pick<MeetingSlot, 'booked_by' | 'booked_student_id'>>(
  slots: readonly T[],
  userId: string | undefined,
  childId: string | null,
): T | undefined {
  if (childId !== null) return slots.find((slot) => slot.booked_student_id === childId);
  return userId ? slots.find((slot) => slot.booked_by === userId) : undefined;
}
