import { dayLabel, timeLabel } from '../../core/i18n';

// Every date label builds a new formatter, which is slow when a screen shows a thousand times or
// more. A time's label depends only on its local hour and minute and a day's only on its local
// date (in the language shown), so each is formatted once per language and kept.
const labels = new Map<string, string>();

function remembered(key: string, make: () => string): string {
  let label = labels.get(key);
  if (label === undefined) {
    label = make();
    labels.set(key, label);
  }
  return label;
}

/** `timeLabel` of a time, formatted once per language and clock time. */
export function slotTime(when: string, lang: string): string {
  const at = new Date(when);
  return remembered(`${lang} ${at.getHours()}:${at.getMinutes()}`, () => timeLabel(at));
}

/** `dayLabel` of a time, formatted once per language and calendar day. */
export function slotDay(when: string, lang: string): string {
  const at = new Date(when);
  return remembered(`${lang} ${at.getFullYear()}-${at.getMonth()}-${at.getDate()}`, () => dayLabel(at));
}
