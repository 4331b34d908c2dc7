import { QueryClientProvider } from '@tanstack/react-query';
import { fireEvent, render, screen } from '@testing-library/react';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { expect, test } from 'vitest';
import { initSupabase } from '../connection/session';
import { createAppQueryClient } from '../identity/queryClient';
import { ThemeProvider } from '../theme/ThemeProvider';
import { JoinFlow } from './JoinFlow';
import type { Membership } from '../identity/types';
import { cleanJoinCode, offersClassroomMove, ownClassroom } from './joinCode';

initSupabase({ url: 'http://127.0.0.1:9', publishableKey: 'test' });

function renderJoinFlow() {
  const router = createMemoryRouter([{ path: '/', element: <JoinFlow /> }]);
  render(
    <QueryClientProvider client={createAppQueryClient()}>
      <ThemeProvider scheme="light">
        <RouterProvider router={router} />
      </ThemeProvider>
    </QueryClientProvider>,
  );
}

test.each([
  ['abcd-1234', 'ABCD1234'],
  [' ab cd 12 34 ', 'ABCD1234'],
  ['äbc-12', 'BC12'],
])('the code %j is sent as %s', (typed, cleaned) => {
  expect(cleanJoinCode(typed)).toBe(cleaned);
});

test('the join button waits for eight letters and digits, typed in any case', () => {
  renderJoinFlow();
  const field = screen.getByLabelText<HTMLInputElement>('Join code');
  fireEvent.change(field, { target: { value: 'abcd-123' } });
  expect(field.value).toBe('ABCD-123');
  expect(screen.getByRole('button', { name: 'Join' }).hasAttribute('disabled')).toBe(true);
  fireEvent.change(field, { target: { value: 'abcd-1234' } });
  expect(screen.getByRole('button', { name: 'Join' }).hasAttribute('disabled')).toBe(false);
});

const membership = (org: string, role: string, kind: string): Membership =>
  ({
    org_id: org,
    user_id: 'u',
    role,
    school_id: null,
    status: 'active',
    organizations: { id: org, name: org, kind },
  }) as Membership;

test.each<[string, Membership, Membership[], boolean]>([
  [
    'staff joining a district with a classroom',
    membership('d', 'gen_ed_teacher', 'district'),
    [membership('c', 'case_manager', 'personal')],
    true,
  ],
  [
    "a coordinator's classroom counts too",
    membership('s', 'para', 'school'),
    [membership('c', 'sped_coordinator', 'personal')],
    true,
  ],
  [
    'a guardian never moves a classroom',
    membership('d', 'guardian', 'district'),
    [membership('c', 'case_manager', 'personal')],
    false,
  ],
  [
    'joining another personal workspace',
    membership('p', 'para', 'personal'),
    [membership('c', 'case_manager', 'personal')],
    false,
  ],
  [
    'a personal workspace where the user is not its teacher',
    membership('d', 'para', 'district'),
    [membership('c', 'para', 'personal')],
    false,
  ],
  ['no classroom at all', membership('d', 'para', 'district'), [], false],
])('classroom move offered: %s', (_case, joined, others, expected) => {
  expect(offersClassroomMove(joined, ownClassroom([joined, ...others]))).toBe(expected);
});
