import type { DayWindow, Slot } from './makeSlots';

export const LENGTH_OPTIONS = [10, 15, 20, 30] as const;
export const BREAK_OPTIONS = [0, 5, 10] as const;
export const MAX_TIMES = 80;

// Every date here is built from calendar fields (year, month, day, hour, minute) in local time,
// never by adding 24 hours, so a window keeps its clock time across a daylight-saving change.

function at(day: Date, hours: number, minutes: number): Date {
  return new Date(day.getFullYear(), day.getMonth(), day.getDate(), hours, minutes, 0, 0);
}

/** The first weekday at least one calendar day after `day`. */
function nextWeekday(day: Date): Date {
  const next = new Date(day.getFullYear(), day.getMonth(), day.getDate() + 1);
  while (next.getDay() === 0 || next.getDay() === 6) next.setDate(next.getDate() + 1);
  return next;
}

/** The form's first day: the next weekday after today, 15:00 to 17:00. */
export function initialWindow(today: Date): DayWindow {
  const day = nextWeekday(today);
  return { start: at(day, 15, 0), end: at(day, 17, 0) };
}

/** A new start moves the end to the same date, keeping the end's hour and minute. */
export function withStart(window: DayWindow, start: Date): DayWindow {
  return { start, end: at(start, window.end.getHours(), window.end.getMinutes()) };
}

/** "Add another day": the next weekday after the last window, with its hours. */
export function nextWindow(last: DayWindow): DayWindow {
  const day = nextWeekday(last.start);
  return {
    start: at(day, last.start.getHours(), last.start.getMinutes()),
    end: at(day, last.end.getHours(), last.end.getMinutes()),
  };
}

export type ConferenceProblem =
  | { text: 'Each day must be in the future.' }
  | { text: 'Each day’s end time must be after its start time.' }
  | { text: 'There isn’t room for a {minutes}-minute conference. Make the time window longer.'; minutes: number }
  | { text: 'That’s {count} times. Open up to 80 at once.'; count: number };

/** The first problem of the days and their times, in the order the form reports them. */
export function conferenceProblem(
  windows: readonly DayWindow[],
  slots: readonly Slot[],
  minutes: number,
  now: Date,
): ConferenceProblem | null {
  if (windows.some((w) => w.start.getTime() <= now.getTime())) return { text: 'Each day must be in the future.' };
  if (windows.some((w) => w.end.getTime() <= w.start.getTime()))
    return { text: 'Each day’s end time must be after its start time.' };
  if (slots.length === 0)
    return { text: 'There isn’t room for a {minutes}-minute conference. Make the time window longer.', minutes };
  if (slots.length > MAX_TIMES) return { text: 'That’s {count} times. Open up to 80 at once.', count: slots.length };
  return null;
}

export function problemText(problem: ConferenceProblem): string {
  if ('minutes' in problem) return problem.text.replace('{minutes}', String(problem.minutes));
  if ('count' in problem) return problem.text.replace('{count}', String(problem.count));
  return problem.text;
}
