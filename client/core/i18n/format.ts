let formatLocale = 'en';

/** Sets the locale dates and times are written in; Traditional Chinese uses the Taiwan forms. */
export function setFormatLocale(code: string): void {
  formatLocale = code === 'zh-Hant' ? 'zh-TW' : code;
}

type When = Date | string | number;

function toDate(when: When): Date {
  return when instanceof Date ? when : new Date(when);
}

function format(when: When, options: Intl.DateTimeFormatOptions): string {
  return new Intl.DateTimeFormat(formatLocale, options).format(toDate(when));
}

function relative(value: number, unit: Intl.RelativeTimeFormatUnit, numeric: 'auto' | 'always'): string | null {
  try {
    return new Intl.RelativeTimeFormat(formatLocale, { style: 'narrow', numeric }).format(value, unit);
  } catch {
    return null;
  }
}

/** A compact time for lists: "now", minutes ago, a time today, a weekday this week, else a date. */
export function shortTime(when: When | null | undefined, now: When = new Date()): string {
  if (when === null || when === undefined || when === '') return '';
  const then = toDate(when);
  const current = toDate(now);
  // A time in the future (a clock slightly ahead) counts as now.
  const seconds = Math.max(0, (current.getTime() - then.getTime()) / 1000);
  if (seconds < 60) return relative(0, 'second', 'auto') ?? 'now';
  if (seconds < 3_600) {
    const minutes = Math.floor(seconds / 60);
    return relative(-minutes, 'minute', 'always') ?? `${minutes}m`;
  }
  if (seconds < 86_400 && then.getDate() === current.getDate()) return timeLabel(then);
  if (seconds < 518_400) return format(then, { weekday: 'short' });
  return format(then, { month: 'short', day: 'numeric' });
}

export function longTime(when: When): string {
  return format(when, { weekday: 'short', month: 'short', day: 'numeric', hour: 'numeric', minute: '2-digit' });
}

export function dayLabel(when: When): string {
  return format(when, { weekday: 'long', month: 'long', day: 'numeric' });
}

export function timeLabel(when: When): string {
  return format(when, { hour: 'numeric', minute: '2-digit' });
}

export function timeRange(start: When, end: When): string {
  const day = format(start, { weekday: 'short', month: 'short', day: 'numeric' });
  return `${day}, ${timeLabel(start)} – ${timeLabel(end)}`;
}

export function shortDate(when: When): string {
  return format(when, { month: 'short', day: 'numeric', year: 'numeric' });
}

/** The school year a date falls in; a new year starts in July. */
export function currentSchoolYear(date: Date = new Date()): string {
  const year = date.getFullYear();
  return date.getMonth() >= 6 ? `${year}-${year + 1}` : `${year - 1}-${year}`;
}

export function deviceTimeZone(): string {
  try {
    const zone = Intl.DateTimeFormat().resolvedOptions().timeZone;
    return zone || 'America/Chicago';
  } catch {
    return 'America/Chicago';
  }
}

export function studentName(student: { preferred_name?: string | null; first_name: string }): string {
  return student.preferred_name ? student.preferred_name : student.first_name;
}
