export interface ItemDraft {
  label: string;
  needed: string;
}

export interface SheetTemplate {
  chip: string;
  title: string;
  items: readonly ItemDraft[];
}

export const SHEET_TEMPLATES: readonly SheetTemplate[] = [
  {
    chip: 'Field trip',
    title: 'Field trip helpers',
    items: [
      { label: 'Chaperone', needed: '4' },
      { label: 'Driver', needed: '2' },
    ],
  },
  {
    chip: 'Class party',
    title: 'Class party',
    items: [
      { label: 'Healthy snack', needed: '3' },
      { label: 'Drinks', needed: '2' },
      { label: 'Plates and napkins', needed: '1' },
      { label: 'Set-up and clean-up help', needed: '2' },
    ],
  },
  {
    chip: 'Supplies',
    title: 'Classroom supplies',
    items: [
      { label: 'Box of tissues', needed: '6' },
      { label: 'Disinfecting wipes', needed: '4' },
      { label: 'Glue sticks (pack)', needed: '3' },
    ],
  },
  {
    chip: 'Volunteers',
    title: 'Classroom volunteers',
    items: [{ label: 'Reading helper (1 hour)', needed: '5' }],
  },
];

export const MAX_ITEMS = 50;
export const EMPTY_ITEM: ItemDraft = { label: '', needed: '1' };

/** What "How many" keeps of what is typed: digits only, at most three. */
export function digitsOnly(text: string): string {
  return text.replace(/\D/g, '').slice(0, 3);
}

/**
 * The sheet's day when the form opens: a week from today, moved past a weekend to Monday, at
 * 09:00 local time. Calendar fields are set directly, so a daylight-saving change in between
 * never moves the hour.
 */
export function initialEventDay(today: Date): Date {
  const day = new Date(today.getFullYear(), today.getMonth(), today.getDate() + 7, 9, 0, 0, 0);
  while (day.getDay() === 0 || day.getDay() === 6) day.setDate(day.getDate() + 1);
  return day;
}

const wholeNumberAtLeastOne = (text: string) => /^\d+$/.test(text) && Number(text) >= 1;

/** The first problem of the form, checked only once a title is typed. */
export function sheetProblem(
  title: string,
  items: readonly ItemDraft[],
  onDay: boolean,
  eventAt: Date,
  now: Date,
): string | null {
  if (!title.trim()) return null;
  const named = items.filter((item) => item.label.trim());
  if (named.length === 0) return 'Add at least one thing families can sign up for.';
  if (named.some((item) => !wholeNumberAtLeastOne(item.needed)))
    return 'Each item needs how many are needed (1 or more).';
  if (onDay && eventAt.getTime() <= now.getTime()) return 'Pick a date in the future, or turn off the date.';
  return null;
}

/** The items as saved: labelled ones only, trimmed, each needing 1 to 200. */
export function itemsToSave(items: readonly ItemDraft[]): { label: string; needed: number }[] {
  return items
    .filter((item) => item.label.trim())
    .map((item) => {
      const typed = Number.parseInt(item.needed, 10);
      const needed = Number.isFinite(typed) ? typed : 0;
      return { label: item.label.trim(), needed: Math.min(200, Math.max(1, needed)) };
    });
}
