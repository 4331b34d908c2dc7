let formatLocale = 'en';
// Building a formatter costs far more than using one, and lists show hundreds of dates, so each
// is built once per locale and set of options. Setting the locale starts afresh.
const dateFormats = new Map<Intl.DateTimeFormatOptions, Intl.DateTimeFormat>();
const relativeFormats = new Map<string, Intl.RelativeTimeFormat>();

/** Sets the locale dates and times are written in; Traditional Chinese uses the Taiwan forms. */
export function setFormatLocale(code: string): void {
  formatLocale = code === 'zh-Hant' ? 'zh-TW' : code;
  dateFormats.clear();
  relativeFormats.clear();
}

type When = Date | string | number;

function toDate(when: When): Date {
  return when instanceof Date ? when : new Date(when);
}

/** `options` must be one of the constants below, since formatters are kept by their identity. */
function format(when: When, options: Intl.DateTimeFormatOptions): string {
  let formatter = dateFormats.get(options);
  if (!formatter) {
    formatter = new Intl.DateTimeFormat(formatLocale, options);
    dateFormats.set(options, formatter);
  }
  return formatter.format(toDate(when));
}

function relative(value: number, unit: Intl.RelativeTimeFormatUnit, numeric: 'auto' | 'always'): string | null {
  try {
    let formatter = relativeFormats.get(numeric);
    if (!formatter) {
      formatter = new Intl.RelativeTimeFormat(formatLocale, { style: 'narrow', numeric });
      relativeFormats.set(numeric, formatter);
    }
    return formatter.format(value, unit);
  } catch {
    return null;
  }
}

const WEEKDAY: Intl.DateTimeFormatOptions = { weekday: 'short' };
const MONTH_DAY: Intl.DateTimeFormatOptions = { month: 'short', day: 'numeric' };
const LONG_TIME: Intl.DateTimeFormatOptions = {
  weekday: 'short',
  month: 'short',
  day: 'numeric',
  hour: 'numeric',
  minute: '2-digit',
};
const DAY: Intl.DateTimeFormatOptions = { weekday: 'long', month: 'long', day: 'numeric' };
const TIME: Intl.DateTimeFormatOptions = { hour: 'numeric', minute: '2-digit' };
const SHORT_DAY: Intl.DateTimeFormatOptions = { weekday: 'short', month: 'short', day: 'numeric' };
const SHORT_DATE: Intl.DateTimeFormatOptions = { month: 'short', day: 'numeric', year: 'numeric' };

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
  if (seconds < 518_400) return format(then, WEEKDAY);
  return format(then, MONTH_DAY);
}

export function longTime(when: When): string {
  return format(when, LONG_TIME);
}

export function dayLabel(when: When): string {
  return format(when, DAY);
}

export function timeLabel(when: When): string {
  return format(when, TIME);
}

export function timeRange(start: When, end: When): string {
  const day = format(start, SHORT_DAY);
  return `${day}, ${timeLabel(start)} – ${timeLabel(end)}`;
}

export function shortDate(when: When): string {
  return format(when, SHORT_DATE);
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
