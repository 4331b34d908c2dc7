import type { ContactEntry } from './reachTypes';

const KIND_LABELS: Record<string, string> = {
  message: 'Message',
  update: 'Class update',
  announcement: 'Announcement',
  urgent: 'Urgent update',
  daily_report: 'Daily report',
  praise: 'Positive note',
  conference: 'Conference booked',
  signup: 'Signed up',
};

export function kindLabel(kind: string): string {
  return Object.hasOwn(KIND_LABELS, kind) ? KIND_LABELS[kind] : kind;
}

export function isProtected(entry: Pick<ContactEntry, 'kind' | 'sensitivity'>): boolean {
  return entry.kind === 'message' && entry.sensitivity !== 'normal';
}

/** What an entry says: a placeholder for a protected message, else its title and body. */
export function detailsText(entry: Pick<ContactEntry, 'kind' | 'sensitivity' | 'title' | 'body'>): string {
  if (isProtected(entry)) {
    return entry.sensitivity === 'iep'
      ? 'Protected IEP message (open it in Messages)'
      : 'Protected medical message (open it in Messages)';
  }
  return [entry.title, entry.body].filter((part): part is string => !!part).join(' — ');
}

/** Newest first, one group per local day, the days in order of their newest entry. */
export function groupByDay(entries: readonly ContactEntry[]): { day: string; entries: ContactEntry[] }[] {
  const newest = [...entries].sort((a, b) => new Date(b.at).getTime() - new Date(a.at).getTime());
  const groups = new Map<string, ContactEntry[]>();
  for (const entry of newest) {
    const day = localDate(new Date(entry.at));
    const group = groups.get(day);
    if (group) group.push(entry);
    else groups.set(day, [entry]);
  }
  return [...groups].map(([day, list]) => ({ day, entries: list }));
}

const pad = (n: number) => String(n).padStart(2, '0');

/** "YYYY-MM-DD" in the device's time zone. */
export function localDate(when: Date): string {
  return `${when.getFullYear()}-${pad(when.getMonth() + 1)}-${pad(when.getDate())}`;
}

function localTime(when: Date): string {
  return `${pad(when.getHours())}:${pad(when.getMinutes())}`;
}

// A cell a spreadsheet would read as a formula is written as text; a quote, comma, line feed or
// carriage return makes the cell quoted, so no cell can break its row.
const FORMULA_START = /^[=+\-@\t\r]/;
const NEEDS_QUOTES = /["\n\r,]/;

export function csvCell(value: string): string {
  const text = FORMULA_START.test(value) ? `'${value}` : value;
  return NEEDS_QUOTES.test(text) ? `"${text.replaceAll('"', '""')}"` : text;
}

const yesNo = (value: boolean | null) => (value === null ? '' : value ? 'Yes' : 'No');

export const CSV_HEADER = [
  'Date',
  'Time',
  'Type',
  'Direction',
  'Person',
  'Details',
  'Family opened it',
  'Family acknowledged',
];

/** The log as a CSV file's text: BOM, header, one row per entry in the given order, CR LF between rows. */
export function contactLogCsv(entries: readonly ContactEntry[]): string {
  const rows = [
    CSV_HEADER,
    ...entries.map((entry) => {
      const at = new Date(entry.at);
      return [
        localDate(at),
        localTime(at),
        kindLabel(entry.kind),
        entry.direction === 'from_family' ? 'From family' : 'To family',
        entry.person ?? '',
        detailsText(entry),
        yesNo(entry.seen),
        yesNo(entry.acknowledged),
      ];
    }),
  ];
  return '\uFEFF' + rows.map((cells) => cells.map(csvCell).join(',')).join('\r\n');
}

/** Lower case, every run of characters other than a–z and 0–9 turned into one hyphen. */
export function slug(name: string): string {
  return name.toLowerCase().replace(/[^a-z0-9]+/g, '-');
}

export function contactLogFileName(headingName: string, today: Date = new Date()): string {
  return `velmora-contact-log-${slug(headingName)}-${localDate(today)}.csv`;
}
