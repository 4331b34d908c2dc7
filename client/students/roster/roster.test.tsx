import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { describe, expect, test } from 'vitest';
import { LAZY } from '../../app/renderApp.testkit';
import { classRow, guardianRow, renderStudents, studentRow } from '../students.testkit';
import { fullStudentName, rosterConsentBadge, rosterSubtitle } from './rosterRules';

const restricted = (name: string) => guardianRow(name, { access_restricted: true });

describe('a roster row', () => {
  test.each([
    [
      'grade and one family member',
      { grade: '3', student_guardians: [guardianRow('Ana')] },
      'Grade 3 · 1 family member connected',
    ],
    [
      'no grade, two family members',
      { grade: null, student_guardians: [guardianRow('Ana'), guardianRow('Luis')] },
      '2 family members connected',
    ],
    ['an empty grade counts as none', { grade: '', student_guardians: [] }, 'No family connected yet'],
    [
      'a restricted family member does not count',
      { grade: 'K', student_guardians: [restricted('Luis'), guardianRow('Ana')] },
      'Grade K · 1 family member connected',
    ],
    [
      'only a restricted family member',
      { grade: null, student_guardians: [restricted('Luis')] },
      'No family connected yet',
    ],
  ])('subtitle: %s', (_case, change, subtitle) => {
    expect(rosterSubtitle(studentRow(change))).toBe(subtitle);
  });

  test.each([
    [{ preferred_name: 'Maya' }, 'Maya Ruiz'],
    [{ preferred_name: '' }, 'Mariana Ruiz'],
    [{ preferred_name: null }, 'Mariana Ruiz'],
  ])('name with %j', (change, name) => {
    expect(fullStudentName(studentRow(change))).toBe(name);
  });

  test('consent badges', () => {
    expect(rosterConsentBadge('denied')).toEqual({ label: 'No photos', tone: 'danger' });
    expect(rosterConsentBadge('unknown')).toEqual({ label: 'Photo consent?', tone: 'warning' });
    expect(rosterConsentBadge('granted')).toBeNull();
  });
});

const roomA = classRow('class-a', 'Room 12');
const roomB = classRow('class-b', 'Room 14');
const roster = [
  studentRow({ id: 's-maya', class_enrollments: [{ class_id: 'class-a' }], media_consent: 'denied' }),
  studentRow({ id: 's-leo', first_name: 'Leo', preferred_name: null, last_name: 'Tran', grade: null }),
];

describe('the students screen', () => {
  test('a case manager sees the roster, filters it by class and opens a record', async () => {
    const { router } = renderStudents('/students', 'case_manager', { students: roster, classes: [roomA, roomB] });
    expect(await screen.findByText('2 on your roster', {}, LAZY)).toBeTruthy();
    const maya = screen.getByRole('button', { name: 'Maya Ruiz, Grade 3 · No family connected yet, No photos' });
    expect(within(maya).getByText('No photos')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Add student' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Positive notes' })).toBeTruthy();

    const filter = screen.getByRole('radiogroup', { name: 'Filter by class' });
    fireEvent.click(within(filter).getByRole('radio', { name: 'Room 12' }));
    expect(screen.queryByRole('button', { name: /^Leo Tran/ })).toBeNull();
    // A class nobody is in empties the list, which reads as an empty roster.
    fireEvent.click(within(filter).getByRole('radio', { name: 'Room 14' }));
    expect(screen.getByRole('heading', { name: 'Your roster is empty' })).toBeTruthy();
    fireEvent.click(within(filter).getByRole('radio', { name: 'All' }));

    fireEvent.click(screen.getByRole('button', { name: /^Maya Ruiz/ }));
    await waitFor(() => expect(router.state.location.pathname).toBe('/student/s-maya'));
  });

  test('one class shows no filter; staff who cannot manage the roster get no add or removed students', async () => {
    renderStudents('/students', 'para', {
      students: roster,
      classes: [roomA],
      archived: [
        {
          id: 'gone',
          first_name: 'Ana',
          last_name: 'Lopez',
          preferred_name: null,
          grade: null,
          archived_at: '2026-11-02T10:00:00Z',
        },
      ],
    });
    expect(await screen.findByText('2 on your roster', {}, LAZY)).toBeTruthy();
    expect(screen.queryByRole('radiogroup', { name: 'Filter by class' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Add student' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Positive notes' })).toBeNull();
    expect(screen.queryByText('Removed students')).toBeNull();
  });

  test('a removed student is restored through a dialog that keeps a failure inside it', async () => {
    renderStudents('/students', 'case_manager', {
      archived: [
        {
          id: 'gone',
          first_name: 'Ana',
          last_name: 'Lopez',
          preferred_name: 'Annie',
          grade: null,
          archived_at: '2026-11-02T10:00:00Z',
        },
      ],
    });
    expect(await screen.findByRole('heading', { name: 'Your roster is empty' }, LAZY)).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Add your first student' })).toBeTruthy();
    const toggle = screen.getByRole('button', { name: 'Show 1' });
    expect(toggle.getAttribute('aria-expanded')).toBe('false');
    fireEvent.click(toggle);
    expect(screen.getByRole('button', { name: 'Hide' }).getAttribute('aria-expanded')).toBe('true');
    expect(screen.getByText('Removed Nov 2, 2026')).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: 'Restore Annie Lopez' }));
    const dialog = screen.getByRole('alertdialog', { name: 'Restore Annie Lopez?' });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Restore student' }));
    // Nothing answers here, so the request fails and the dialog stays with the reason.
    expect(await within(dialog).findByRole('alert', {}, LAZY)).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByRole('alertdialog')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Restore Annie Lopez' }));
    expect(within(screen.getByRole('alertdialog')).queryByRole('alert')).toBeNull();
  });

  test('a failed load says why above the empty roster instead of passing for an empty one', async () => {
    const { queryClient } = renderStudents('/students', 'case_manager');
    // The load has already failed when the screen opens; opening it does not try again here.
    queryClient.removeQueries({ queryKey: ['students'] });
    queryClient.setQueryDefaults(['students'], { retryOnMount: false });
    await queryClient.prefetchQuery({
      queryKey: ['students', 'org-1'],
      queryFn: () =>
        Promise.reject(Object.assign(new Error('permission denied for table students'), { code: '42501' })),
      retry: false,
    });
    const banner = await screen.findByRole('alert', {}, LAZY);
    expect(within(banner).getByText('You don’t have permission to do that.')).toBeTruthy();
    expect(within(banner).getByRole('button', { name: 'Try again' })).toBeTruthy();
    expect(screen.getByRole('heading', { name: 'Your roster is empty' })).toBeTruthy();
  });
});
