import { QueryClientProvider } from '@tanstack/react-query';
import { fireEvent, render, screen } from '@testing-library/react';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { expect, test } from 'vitest';
import { initSupabase } from '../connection/supabase';
import { createAppQueryClient } from '../identity/queryClient';
import { ThemeProvider } from '../theme/ThemeProvider';
import { JoinFlow } from './JoinFlow';
import { cleanJoinCode } from './joinCode';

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
