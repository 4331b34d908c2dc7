import { trnNow, trNow, currentLanguageNow } from '../i18n/translate';
import type { QuietHours } from '../identity/types';

const WEEKDAYS = ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'];

function minutesOf(time: unknown): number {
  const [hours, minutes] = typeof time === 'string' ? time.split(':') : [];
  const part = (text: string | undefined) => (text && /^\d{1,2}$/.test(text) ? Number(text) : 0);
  return part(hours) * 60 + part(minutes);
}

/**
 * Whether a moment is quiet under a staff member's settings: the same rule the server applies
 * to their auto-replies (a quiet weekday, or between start and end in their time zone, across
 * midnight when start is later than end). Settings of any shape only decide; none throw.
 */
export function isQuietAt(settings: QuietHours | null | undefined, at: Date): boolean {
  if (!settings || settings.enabled !== true) return false;
  let weekday: number | null = null;
  let minuteOfDay = 0;
  try {
    const parts = new Intl.DateTimeFormat('en-US', {
      timeZone: typeof settings.timeZone === 'string' ? settings.timeZone : undefined,
      weekday: 'short',
      hour: '2-digit',
      minute: '2-digit',
      hourCycle: 'h23',
    }).formatToParts(at);
    const part = (type: string) => parts.find((p) => p.type === type)?.value ?? '';
    weekday = WEEKDAYS.indexOf(part('weekday'));
    minuteOfDay = Number(part('hour')) * 60 + Number(part('minute'));
  } catch {
    // An unknown zone reads the moment as midnight on no weekday, as the server does.
  }
  if (weekday !== null && Array.isArray(settings.quietDays) && settings.quietDays.includes(weekday)) return true;
  const from = minutesOf(settings.start);
  const until = minutesOf(settings.end);
  if (from === until) return false;
  if (from < until) return minuteOfDay >= from && minuteOfDay < until;
  return minuteOfDay >= from || minuteOfDay < until;
}

export interface HeldCounts {
  messages: number;
  updates: number;
}

/**
 * The one notification that sums up what quiet time held back, in the display language, or
 * null when nothing was held.
 */
export function heldSummary({ messages, updates }: HeldCounts): { title: string; body: string } | null {
  const parts = [
    ...(messages > 0 ? [trnNow('{count} message', '{count} messages', messages)] : []),
    ...(updates > 0 ? [trnNow('{count} class update', '{count} class updates', updates)] : []),
  ];
  if (parts.length === 0) return null;
  let items: string;
  try {
    items = new Intl.ListFormat(currentLanguageNow(), { type: 'conjunction' }).format(parts);
  } catch {
    items = parts.join(', ');
  }
  return { title: trNow('Quiet hours are over'), body: trNow('{items} while you were away', { items }) };
}

/**
 * Follows quiet time from one check to the next. `step` is told whether it is quiet now and
 * answers, at the check where a quiet stretch is over, the moment it was first seen quiet.
 */
export function quietStretches() {
  let since: Date | null = null;
  return {
    step(quiet: boolean, at: Date): Date | null {
      if (quiet) {
        since ??= at;
        return null;
      }
      const ended = since;
      since = null;
      return ended;
    },
  };
}
