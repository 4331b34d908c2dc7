import { fireEvent, screen, within } from '@testing-library/react';
import { describe, expect, test } from 'vitest';
import { LAZY } from '../../app/renderApp.testkit';
import { classRow, guardianRow, ORG, renderStudents, studentRow } from '../students.testkit';
import { contactLogCsv, contactLogFileName, detailsText, groupByDay, slug } from './contactLogRules';
import { chipLabel, notesOrder, noteDue, reachFilter, reachStats, reachStatus, NOTE_TEMPLATES } from './reachRules';
import type { ContactEntry, ReachRow } from './reachTypes';

const NOW = new Date('2026-11-20T12:00:00Z').getTime();
const daysAgo = (days: number) => new Date(NOW - days * 86_400_000).toISOString();

function reachRow(change: Partial<ReachRow> = {}): ReachRow {
  return {
    student_id: 'stu-1',
    first_name: 'Mariana',
    preferred_name: 'Maya',
    last_name: 'Ruiz',
    family_members: 1,
    last_seen_update: null,
    last_message_from_family: null,
    last_message_to_family: null,
    last_positive_note: null,
    positive_notes: 0,
    ...change,
  };
}

describe('reach status', () => {
  test.each<[string, Partial<ReachRow>, string | null]>([
    ['only contact a message 15 days ago', { last_message_to_family: daysAgo(15) }, 'No contact in 2 weeks'],
    ['an update opened 13 days ago', { last_seen_update: daysAgo(13) }, null],
    [
      'a message from the family 15 days ago, a note 3 days ago',
      { last_message_from_family: daysAgo(15), last_positive_note: daysAgo(3) },
      null,
    ],
    ['members and no timestamps at all', {}, 'No contact in 2 weeks'],
    [
      'no members, with recent contact',
      { family_members: 0, last_seen_update: daysAgo(1) },
      'No family has joined yet',
    ],
  ])('%s', (_, change, expected) => {
    expect(reachStatus(reachRow(change), NOW)).toBe(expected);
  });

  test('the stats and filters count the same rows, in the backend order', () => {
    const rows = [
      reachRow({ student_id: 'a', family_members: 0 }),
      reachRow({ student_id: 'b', last_seen_update: daysAgo(2) }),
      reachRow({ student_id: 'c', last_seen_update: daysAgo(8) }),
      reachRow({ student_id: 'd', last_message_to_family: daysAgo(20) }),
    ];
    expect(reachStats(rows, NOW)).toEqual({ total: 4, joined: 3, openedThisWeek: 1, needNudge: 2 });
    const ids = (filter: Parameters<typeof reachFilter>[1]) => reachFilter(rows, filter, NOW).map((r) => r.student_id);
    expect(ids('nudge')).toEqual(['a', 'd']);
    expect(ids('not-joined')).toEqual(['a']);
    expect(ids('everyone')).toEqual(['a', 'b', 'c', 'd']);
  });
});

describe('positive notes', () => {
  test('students without a note come first, then the oldest note; ties by last name', () => {
    const rows = [
      reachRow({ student_id: 'recent', last_name: 'Adams', last_positive_note: daysAgo(2) }),
      reachRow({ student_id: 'none-b', last_name: 'Zorn' }),
      reachRow({ student_id: 'old', last_name: 'Baker', last_positive_note: daysAgo(40) }),
      reachRow({ student_id: 'none-a', last_name: 'Moss' }),
    ];
    expect(notesOrder(rows).map((r) => r.student_id)).toEqual(['none-a', 'none-b', 'old', 'recent']);
  });

  test.each<[string, string | null, boolean]>([
    ['no note yet', null, true],
    ['a note 31 days ago', daysAgo(31), true],
    ['a note 29 days ago', daysAgo(29), false],
  ])('due: %s', (_, last, due) => {
    expect(noteDue(reachRow({ last_positive_note: last }), NOW)).toBe(due);
  });

  test.each<[string, string, string]>([
    ['48 characters stay whole', 'x'.repeat(48), 'x'.repeat(48)],
    ['49 characters show 46 and an ellipsis', 'x'.repeat(49), `${'x'.repeat(46)}…`],
    [
      'a cut never splits a letter from its accent',
      `${'x'.repeat(45)}e\u0301${'y'.repeat(5)}`,
      `${'x'.repeat(45)}e\u0301…`,
    ],
    [
      'a template with a name',
      NOTE_TEMPLATES[1].replace('{name}', 'Maya'),
      'I noticed Maya helping a classmate today. That…',
    ],
  ])('chip label: %s', (_, text, label) => {
    expect(chipLabel(text)).toBe(label);
  });
});

function entry(change: Partial<ContactEntry> = {}): ContactEntry {
  return {
    at: '2026-11-03T14:05:00Z',
    kind: 'message',
    direction: 'to_family',
    person: 'Carl Mann',
    title: null,
    body: 'Hello',
    sensitivity: 'normal',
    seen: null,
    acknowledged: null,
    ...change,
  };
}

describe('contact log', () => {
  test.each<[string, Partial<ContactEntry>, string]>([
    ['a protected IEP message', { sensitivity: 'iep', body: null }, 'Protected IEP message (open it in Messages)'],
    [
      'a protected medical message',
      { sensitivity: 'medical', body: null },
      'Protected medical message (open it in Messages)',
    ],
    ['title and body', { kind: 'announcement', title: 'Trip', body: 'On Friday' }, 'Trip — On Friday'],
    ['a body alone', { kind: 'praise', title: null, body: 'Well done' }, 'Well done'],
    ['an empty body', { kind: 'update', title: 'Trip', body: '' }, 'Trip'],
  ])('details: %s', (_, change, expected) => {
    expect(detailsText(entry(change))).toBe(expected);
  });

  test('days are newest first, each headed by its newest entry', () => {
    const groups = groupByDay([
      entry({ at: '2026-11-01T10:00:00' }),
      entry({ at: '2026-11-02T09:00:00' }),
      entry({ at: '2026-11-01T16:00:00' }),
    ]);
    expect(groups.map((g) => g.entries.map((e) => e.at))).toEqual([
      ['2026-11-02T09:00:00'],
      ['2026-11-01T16:00:00', '2026-11-01T10:00:00'],
    ]);
  });

  test('the CSV is byte for byte: BOM, header, quoted and guarded cells, CR LF without a final break', () => {
    const csv = contactLogCsv([
      entry({
        at: '2026-11-03T09:05:00',
        direction: 'from_family',
        person: 'Zoë O’Neil',
        body: 'Hola, "Maya"\nsegunda',
        seen: null,
      }),
      entry({ at: '2026-11-03T10:00:00', sensitivity: 'iep', body: null, seen: false }),
      entry({
        at: '2026-11-04T08:00:00',
        kind: 'announcement',
        title: 'Trip',
        body: 'cr\rhere',
        seen: true,
        acknowledged: true,
      }),
      entry({
        at: '2026-11-04T08:30:00',
        kind: 'signup',
        person: null,
        body: '=HYPERLINK("x")',
        direction: 'from_family',
      }),
      entry({ at: '2026-11-04T08:31:00', kind: 'future_kind', body: '-5 apples', person: '@team' }),
    ]);
    expect(csv).toBe(
      '\uFEFFDate,Time,Type,Direction,Person,Details,Family opened it,Family acknowledged\r\n' +
        '2026-11-03,09:05,Message,From family,Zoë O’Neil,"Hola, ""Maya""\nsegunda",,\r\n' +
        '2026-11-03,10:00,Message,To family,Carl Mann,Protected IEP message (open it in Messages),No,\r\n' +
        '2026-11-04,08:00,Announcement,To family,Carl Mann,"Trip — cr\rhere",Yes,Yes\r\n' +
        '2026-11-04,08:30,Signed up,From family,,"\'=HYPERLINK(""x"")",,\r\n' +
        "2026-11-04,08:31,future_kind,To family,'@team,'-5 apples,,",
    );
  });

  test('an empty log is the header alone', () => {
    expect(contactLogCsv([])).toBe(
      '\uFEFFDate,Time,Type,Direction,Person,Details,Family opened it,Family acknowledged',
    );
  });

  test.each([
    ["Zoë O'Neil", 'zo-o-neil'],
    ['Maya Ruiz', 'maya-ruiz'],
    ['Student', 'student'],
    ['  José  2 ', '-jos-2-'],
  ])('slug of %s', (name, expected) => {
    expect(slug(name)).toBe(expected);
  });

  test('the file name carries the slug and the local date', () => {
    expect(contactLogFileName('Maya Ruiz', new Date(2026, 0, 5, 23, 30))).toBe(
      'velmora-contact-log-maya-ruiz-2026-01-05.csv',
    );
  });
});

describe('positive notes screen', () => {
  const seedReach = (rows: ReachRow[]) => (cache: ReturnType<typeof renderStudents>['queryClient']) =>
    cache.setQueryData(['family-reach', ORG], rows);

  test('only a joined family gets "Write a note"; a student in none of the classes cannot be sent one', async () => {
    const rendered = renderStudents('/positive-notes', 'case_manager', {
      students: [
        studentRow({
          id: 'in-class',
          class_enrollments: [{ class_id: 'c1' }],
          student_guardians: [guardianRow('Ana')],
        }),
        studentRow({ id: 'no-class', first_name: 'Leo', preferred_name: null, last_name: 'Park' }),
        studentRow({ id: 'no-family', first_name: 'Zoe', preferred_name: null, last_name: 'Adams' }),
      ],
      classes: [classRow('c1', 'Room 12')],
    });
    seedReach([
      reachRow({ student_id: 'in-class', last_positive_note: daysAgo(1) }),
      reachRow({ student_id: 'no-class', first_name: 'Leo', preferred_name: null, last_name: 'Park' }),
      reachRow({
        student_id: 'no-family',
        first_name: 'Zoe',
        preferred_name: null,
        last_name: 'Adams',
        family_members: 0,
      }),
    ])(rendered.queryClient);

    expect(await screen.findByRole('heading', { name: 'Positive notes' }, LAZY)).toBeTruthy();
    expect(screen.getByText('No family has joined yet')).toBeTruthy();
    expect(screen.queryByRole('button', { name: /Write a note to Zoe/ })).toBeNull();

    fireEvent.click(screen.getByRole('button', { name: 'Write a note to Leo’s family' }));
    expect(screen.getByRole('alert').textContent).toContain('Leo isn’t in a class you teach.');
    fireEvent.click(screen.getByRole('button', { name: 'Leo shared a wonderful idea in class today.' }));
    expect(screen.getByRole<HTMLButtonElement>('button', { name: 'Send note' }).disabled).toBe(true);

    // Opening another row closes the first.
    fireEvent.click(screen.getByRole('button', { name: 'Write a note to Maya’s family' }));
    expect(screen.queryByRole('button', { name: 'Close note to Leo’s family' })).toBeNull();
    const field = screen.getByRole('textbox', { name: 'Note to Maya’s family' });
    const send = () => screen.getByRole<HTMLButtonElement>('button', { name: 'Send note' });
    fireEvent.change(field, { target: { value: '   ' } });
    expect(send().disabled).toBe(true);
    fireEvent.change(field, { target: { value: ' Great reading ' } });
    expect(send().disabled).toBe(false);
    expect(within(screen.getByText('1 of 3 students').parentElement!).getByRole('progressbar')).toBeTruthy();
  });
});
