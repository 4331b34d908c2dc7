import { fireEvent, screen, within } from '@testing-library/react';
import { describe, expect, test } from 'vitest';
import { LAZY } from '../../app/renderApp.testkit';
import { classRow, renderStudents } from '../students.testkit';
import { checkStudentForm, EMPTY_STUDENT_FORM, firstClassName } from './addStudentRules';

const TOO_SHORT = 'Too small: expected string to have >=1 characters';

describe('the class control', () => {
  test('no class yet: the first one is named here; consent starts as not sure yet', async () => {
    renderStudents('/student/new', 'case_manager');
    const field = await screen.findByLabelText('Class name', {}, LAZY);
    expect(field.getAttribute('placeholder')).toBe('e.g. Room 12 Resource');
    expect(screen.getByText('We’ll create your first class.')).toBeTruthy();
    expect(screen.queryByRole('radiogroup', { name: 'Class' })).toBeNull();
    const consent = screen.getByRole('radiogroup', { name: 'Photo consent' });
    expect(within(consent).getByRole('radio', { checked: true }).textContent).toBe('Not sure yet');
  });

  test('one class: nothing to choose', async () => {
    renderStudents('/student/new', 'case_manager', { classes: [classRow('a', 'Room 12')] });
    expect(await screen.findByRole('heading', { name: 'Add a student' }, LAZY)).toBeTruthy();
    expect(screen.queryByLabelText('Class name')).toBeNull();
    expect(screen.queryByRole('radiogroup', { name: 'Class' })).toBeNull();
  });

  test('several classes: the first is chosen until another is picked', async () => {
    renderStudents('/student/new', 'case_manager', { classes: [classRow('a', 'Room 12'), classRow('b', 'Room 14')] });
    const group = await screen.findByRole('radiogroup', { name: 'Class' }, LAZY);
    const checked = () => within(group).getByRole('radio', { checked: true }).textContent;
    expect(checked()).toBe('Room 12');
    fireEvent.click(within(group).getByRole('radio', { name: 'Room 14' }));
    expect(checked()).toBe('Room 14');
  });

  test.each([
    ['', 'My class'],
    ['   ', 'My class'],
    ['  Room 12 Resource ', 'Room 12 Resource'],
  ])('a first class typed as %j is called %j', (typed, name) => {
    expect(firstClassName(typed)).toBe(name);
  });
});

describe('checking the form', () => {
  test.each([
    ['blank names', { firstName: ' ', lastName: '' }, { firstName: TOO_SHORT, lastName: TOO_SHORT }],
    [
      'a long grade',
      { firstName: 'Maya', lastName: 'Ruiz', grade: 'x'.repeat(21) },
      { grade: 'Too big: expected string to have <=20 characters' },
    ],
  ])('%s', (_case, change, messages) => {
    expect(checkStudentForm({ ...EMPTY_STUDENT_FORM, ...change })).toEqual({ ok: false, messages });
  });

  test('empty optional fields are sent as no value, names trimmed', () => {
    expect(
      checkStudentForm({ ...EMPTY_STUDENT_FORM, firstName: ' Maya ', lastName: 'Ruiz', mediaConsent: 'denied' }),
    ).toEqual({
      ok: true,
      value: { firstName: 'Maya', lastName: 'Ruiz', preferredName: null, grade: null, mediaConsent: 'denied' },
    });
  });

  test('only the name fields show their message, and nothing is sent', async () => {
    const { queryClient } = renderStudents('/student/new', 'case_manager', { classes: [classRow('a', 'Room 12')] });
    fireEvent.change(await screen.findByLabelText('Grade (optional)', {}, LAZY), { target: { value: 'x'.repeat(21) } });
    fireEvent.click(screen.getByRole('button', { name: 'Save student' }));
    expect(screen.getAllByRole('alert').map((alert) => alert.textContent)).toEqual([TOO_SHORT, TOO_SHORT]);
    expect(screen.getByLabelText('First name').getAttribute('aria-invalid')).toBe('true');
    expect(queryClient.isMutating()).toBe(0);

    fireEvent.change(screen.getByLabelText('First name'), { target: { value: 'Maya' } });
    fireEvent.change(screen.getByLabelText('Last name'), { target: { value: 'Ruiz' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save & add another' }));
    // The long grade still stops the save, though its field shows no message.
    expect(screen.queryAllByRole('alert')).toEqual([]);
    expect(queryClient.isMutating()).toBe(0);
  });
});
