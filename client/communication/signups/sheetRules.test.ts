import { describe, expect, it } from 'vitest';
import { digitsOnly, initialEventDay, itemsToSave, SHEET_TEMPLATES, sheetProblem } from './newSheetRules';
import { claimLine, familyItemControls, familySeesSheet, sheetIsClosed } from './sheetRules';
import type { SignupClaim } from './signupTypes';

describe('the new sheet form', () => {
  it('keeps at most three digits of what is typed', () => {
    expect(['12a5', '1234', '-7', ''].map(digitsOnly)).toEqual(['125', '123', '7', '']);
  });

  it('saves labelled items only, trimmed, needing 1 to 200', () => {
    expect(
      itemsToSave([
        { label: ' Snacks ', needed: '500' },
        { label: '  ', needed: '' },
        { label: 'Cups', needed: '' },
        { label: 'Plates', needed: '0' },
      ]),
    ).toEqual([
      { label: 'Snacks', needed: 200 },
      { label: 'Cups', needed: 1 },
      { label: 'Plates', needed: 1 },
    ]);
  });

  it('reports the first problem once a title is typed', () => {
    const now = new Date(2030, 0, 1, 12);
    const later = new Date(2030, 0, 2, 9);
    const item = (label: string, needed: string) => ({ label, needed });
    const cases: [string, ReturnType<typeof item>[], boolean, Date, string | null][] = [
      ['', [item('', '1')], false, later, null],
      ['Trip', [item(' ', '1')], false, later, 'Add at least one thing families can sign up for.'],
      ['Trip', [item('Drivers', '0'), item('', '')], false, later, 'Each item needs how many are needed (1 or more).'],
      ['Trip', [item('Drivers', '')], true, now, 'Each item needs how many are needed (1 or more).'],
      ['Trip', [item('Drivers', '2')], true, now, 'Pick a date in the future, or turn off the date.'],
      ['Trip', [item('Drivers', '2'), item('', '')], true, later, null],
    ];
    for (const [title, items, onDay, when, expected] of cases) {
      expect(sheetProblem(title, items, onDay, when, now)).toBe(expected);
    }
  });

  it('opens a week later, past the weekend, at nine by the local clock', () => {
    // 1 January 2030 is a Tuesday; 5 January a Saturday.
    expect(initialEventDay(new Date(2030, 0, 1, 22, 30))).toEqual(new Date(2030, 0, 8, 9, 0));
    expect(initialEventDay(new Date(2030, 0, 5, 8))).toEqual(new Date(2030, 0, 14, 9, 0));
  });

  it('offers the party template with four items', () => {
    expect(SHEET_TEMPLATES.find((t) => t.chip === 'Class party')!.items).toHaveLength(4);
  });
});

describe('sheet cards', () => {
  const now = new Date(2030, 0, 10, 12).getTime();
  it('closes on its day and leaves the family list a day later', () => {
    const yesterdayMorning = new Date(2030, 0, 9, 9).toISOString();
    expect(sheetIsClosed({ closed_at: null, event_at: yesterdayMorning }, now)).toBe(true);
    expect(familySeesSheet({ event_at: yesterdayMorning }, now)).toBe(false);
    expect(familySeesSheet({ event_at: new Date(2030, 0, 9, 13).toISOString() }, now)).toBe(true);
    expect(sheetIsClosed({ closed_at: null, event_at: null }, now)).toBe(false);
  });

  it('gives a family the controls their claim allows', () => {
    expect(familyItemControls({ claimed: 2, needed: 5 }, 2, true, false)).toEqual({
      left: 3,
      mine: 2,
      showSteps: true,
      canFewer: true,
      canMore: true,
      showCancel: true,
      showSignUp: false,
    });
    const single = familyItemControls({ claimed: 1, needed: 1 }, 1, true, false);
    expect([single.showSteps, single.showCancel]).toEqual([false, true]);
    const closed = familyItemControls({ claimed: 1, needed: 3 }, 1, false, false);
    expect([closed.showSteps, closed.showCancel, closed.showSignUp]).toEqual([false, false, false]);
    const full = familyItemControls({ claimed: 3, needed: 3 }, null, true, false);
    expect(full.showSignUp).toBe(false);
    const busy = familyItemControls({ claimed: 2, needed: 5 }, 2, true, true);
    expect([busy.canFewer, busy.canMore]).toEqual([false, false]);
  });

  it('writes a claim line for staff', () => {
    const claim = (over: Partial<SignupClaim>): SignupClaim => ({
      id: 'c',
      user_id: 'u',
      quantity: 1,
      note: null,
      student_id: null,
      created_at: '',
      profiles: null,
      students: null,
      ...over,
    });
    expect(
      claimLine(
        claim({
          quantity: 2,
          profiles: { full_name: 'Ana Ruiz' },
          students: { first_name: 'Maya', last_name: 'Ruiz', preferred_name: 'May' },
        }),
      ),
    ).toBe('May Ruiz · Ana Ruiz · ×2');
    expect(claimLine(claim({ note: 'Gluten free' }))).toBe('A family · “Gluten free”');
  });
});
