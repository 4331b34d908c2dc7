import { describe, expect, it } from 'vitest';
import { dayLabel, setFormatLocale, timeLabel } from '../../core/i18n/format';
import { makeSlots } from './makeSlots';
import { conferenceProblem, initialWindow, nextWindow, problemText, withStart } from './newConferenceRules';
import { slotDay, slotTime } from './slotLabels';

const at = (day: number, hours: number, minutes = 0) => new Date(2030, 0, day, hours, minutes);
const times = (slots: { start: Date }[]) =>
  slots.map((s) => `${s.start.getHours()}:${String(s.start.getMinutes()).padStart(2, '0')}`);

describe('makeSlots', () => {
  const window = { start: at(7, 15), end: at(7, 17) };
  it.each([
    [15, 0, ['15:00', '15:15', '15:30', '15:45', '16:00', '16:15', '16:30', '16:45']],
    [15, 5, ['15:00', '15:20', '15:40', '16:00', '16:20', '16:40']],
    [30, 10, ['15:00', '15:40', '16:20']],
    [30, -10, ['15:00', '15:30', '16:00', '16:30']],
    [0, 0, []],
  ])('%i minutes with a %i-minute break', (minutes, gap, expected) => {
    expect(times(makeSlots([window], minutes, gap))).toEqual(expected);
  });

  it('ends the last slot exactly at the window end, and goes window by window', () => {
    const slots = makeSlots([window, { start: at(8, 9), end: at(8, 9, 25) }], 15);
    expect(slots.at(7)!.end).toEqual(at(7, 17));
    expect(times(slots.slice(8))).toEqual(['9:00']);
  });
});

describe('the conference form', () => {
  const now = at(1, 12);
  it('reports the first problem in order', () => {
    const past = { start: at(1, 11), end: at(1, 10) };
    const backwards = { start: at(2, 16), end: at(2, 15) };
    const short = { start: at(2, 15), end: at(2, 15, 10) };
    const long = [
      { start: at(2, 15), end: at(2, 22) },
      { start: at(3, 15), end: at(3, 22) },
    ];
    const problem = (windows: { start: Date; end: Date }[], minutes: number) => {
      const found = conferenceProblem(windows, makeSlots(windows, minutes), minutes, now);
      return found && problemText(found);
    };
    expect(problem([past, backwards], 15)).toBe('Each day must be in the future.');
    expect(problem([backwards], 15)).toBe('Each day’s end time must be after its start time.');
    expect(problem([short], 15)).toBe('There isn’t room for a 15-minute conference. Make the time window longer.');
    expect(problem(long, 10)).toBe('That’s 84 times. Open up to 80 at once.');
    expect(problem([long[0]], 15)).toBeNull();
  });

  it('starts on the next weekday, 15:00 to 17:00', () => {
    // 4 January 2030 is a Friday.
    expect(initialWindow(at(4, 20))).toEqual({ start: at(7, 15), end: at(7, 17) });
    expect(initialWindow(at(1, 8))).toEqual({ start: at(2, 15), end: at(2, 17) });
  });

  it('adds the next weekday with the same hours, and a moved start takes the end along', () => {
    expect(nextWindow({ start: at(4, 15, 30), end: at(4, 18) })).toEqual({ start: at(7, 15, 30), end: at(7, 18) });
    expect(withStart({ start: at(7, 15), end: at(7, 17, 45) }, at(9, 14))).toEqual({
      start: at(9, 14),
      end: at(9, 17, 45),
    });
  });
});

describe('across a daylight-saving change', () => {
  it('keeps the clock time of the next day and of the sheet’s day', async () => {
    const zone = process.env.TZ;
    process.env.TZ = 'America/Chicago';
    try {
      const { initialEventDay } = await import('../signups/newSheetRules');
      // Clocks in Chicago move forward on Sunday 10 March 2030.
      const friday = { start: new Date(2030, 2, 8, 15), end: new Date(2030, 2, 8, 17) };
      const monday = nextWindow(friday);
      expect([monday.start.getDate(), monday.start.getHours(), monday.end.getHours()]).toEqual([11, 15, 17]);
      expect(monday.start.getTime() - friday.start.getTime()).toBe((3 * 24 - 1) * 3_600_000);
      const sheetDay = initialEventDay(new Date(2030, 2, 4, 10));
      expect([sheetDay.getDate(), sheetDay.getHours()]).toEqual([11, 9]);
    } finally {
      process.env.TZ = zone;
    }
  });
});

describe('time and day labels kept per language', () => {
  it('read as the formatted ones, in each language and across a clock change', () => {
    const zone = process.env.TZ;
    process.env.TZ = 'America/Chicago';
    try {
      // Either side of the change on 10 March 2030, the same clock times on different days.
      const times = ['2030-03-09T21:00:00Z', '2030-03-10T20:00:00Z', '2030-03-11T20:00:00Z', '2030-03-11T20:15:00Z'];
      for (const lang of ['en', 'fr', 'en']) {
        setFormatLocale(lang);
        for (const when of times) {
          expect([slotTime(when, lang), slotDay(when, lang)]).toEqual([timeLabel(when), dayLabel(when)]);
        }
      }
    } finally {
      setFormatLocale('en');
      process.env.TZ = zone;
    }
  });
});
