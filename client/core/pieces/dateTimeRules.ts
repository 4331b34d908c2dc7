const two = (n: number) => String(n).padStart(2, '0');

/** The local date of a value as the date input writes it. */
export function dateInputValue(value: Date): string {
  return `${value.getFullYear()}-${two(value.getMonth() + 1)}-${two(value.getDate())}`;
}

export function timeInputValue(value: Date): string {
  return `${two(value.getHours())}:${two(value.getMinutes())}`;
}

/** A new date from the date input's text, keeping the time; null when the text is incomplete. */
export function withDate(value: Date, text: string): Date | null {
  const [year, month, day] = text.split('-').map(Number);
  if (!year || !month || !day) return null;
  const next = new Date(value);
  next.setFullYear(year, month - 1, day);
  return next;
}

/** A new time from the time input's text on the same day, to the minute; null when incomplete. */
export function withTime(value: Date, text: string): Date | null {
  const [hoursText, minutesText] = text.split(':');
  if (!hoursText || !minutesText) return null;
  const hours = Number(hoursText);
  const minutes = Number(minutesText);
  if (Number.isNaN(hours) || Number.isNaN(minutes)) return null;
  const next = new Date(value);
  next.setHours(hours, minutes, 0, 0);
  return next;
}
