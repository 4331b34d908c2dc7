import { fireEvent, render, screen } from '@testing-library/react';
import { QueryClientProvider } from '@tanstack/react-query';
import { describe, expect, test } from 'vitest';
import { initSupabase } from '../connection/session';
import { createAppQueryClient } from '../identity/queryClient';
import { ThemeProvider } from '../theme/ThemeProvider';
import { defaultClassroomName, initialMode, schoolsToCreate, staffEmailDomain } from './onboardingRules';
import { OrganizationForm } from './OrganizationForm';

initSupabase({ url: 'http://127.0.0.1:9', publishableKey: 'test' });

describe('onboarding rules', () => {
  test.each([
    ['family', 'join'],
    ['district', 'organization'],
    ['staff', 'create'],
    [undefined, 'create'],
  ])('sign-up path %s starts in %s', (intended, mode) => {
    expect(initialMode(intended)).toBe(mode);
  });

  test.each([
    ['  Ana Maria Ruiz ', "Ruiz's Classroom"],
    ['Cher', "Cher's Classroom"],
    ['   ', ''],
    [undefined, ''],
  ])('classroom name for %j', (name, expected) => {
    expect(defaultClassroomName(name)).toBe(expected);
  });

  test.each([
    ['Ana@Lincoln.K12.org', 'lincoln.k12.org'],
    ['no-domain', ''],
    [undefined, ''],
  ])('staff domain of %s', (email, expected) => {
    expect(staffEmailDomain(email)).toBe(expected);
  });

  test('a district keeps its non-blank schools in order; a school is its own only school', () => {
    expect(schoolsToCreate('district', 'Springfield', [' North ', '  ', 'South'])).toEqual(['North', 'South']);
    expect(schoolsToCreate('school', ' Lincoln ', ['ignored'])).toEqual(['Lincoln']);
  });
});

test('the organisation form numbers schools and enables creation only when complete', () => {
  render(
    <QueryClientProvider client={createAppQueryClient()}>
      <ThemeProvider scheme="light">
        <OrganizationForm />
      </ThemeProvider>
    </QueryClientProvider>,
  );
  const create = () => screen.getByRole('button', { name: 'Create district' });
  fireEvent.change(screen.getByLabelText('District name'), { target: { value: 'Springfield Public Schools' } });
  fireEvent.click(screen.getByRole('checkbox', { name: /^I’m authorized by my district/ }));
  expect(create().hasAttribute('disabled')).toBe(true); // no school named yet

  fireEvent.click(screen.getByRole('button', { name: 'Add another school' }));
  fireEvent.click(screen.getByRole('button', { name: 'Add another school' }));
  fireEvent.change(screen.getByLabelText('School 1'), { target: { value: 'North' } });
  fireEvent.change(screen.getByLabelText('School 2'), { target: { value: 'Middle' } });
  fireEvent.change(screen.getByLabelText('School 3'), { target: { value: 'South' } });
  fireEvent.click(screen.getByRole('button', { name: 'Remove school 2' }));
  expect(screen.getAllByLabelText(/^School \d$/).map((input) => (input as HTMLInputElement).value)).toEqual([
    'North',
    'South',
  ]);
  expect(screen.queryByLabelText('School 3')).toBeNull();
  expect(create().hasAttribute('disabled')).toBe(false);

  // A single school needs no school fields, but the terms still have to be accepted.
  fireEvent.click(screen.getByRole('radio', { name: 'One school' }));
  expect(screen.queryByLabelText('School 1')).toBeNull();
  fireEvent.click(screen.getByRole('checkbox', { name: /^I’m authorized by my school/ }));
  expect(screen.getByRole('button', { name: 'Create school' }).hasAttribute('disabled')).toBe(true);
});
