import { fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { describe, expect, test } from 'vitest';
import { ThemeProvider } from '../theme/ThemeProvider';
import { withDate, withTime } from './dateTimeRules';
import { DateTimeField } from './DateTimeField';
import { BackButton } from './Navigation';

const base = new Date(2026, 11, 15, 14, 45, 30, 500);

describe('date and time updates', () => {
  test.each([
    ['2027-02-03', new Date(2027, 1, 3, 14, 45, 30, 500)],
    ['', null],
    ['2027-00-03', null],
    ['2027-02', null],
  ])('date %j', (text, expected) => {
    expect(withDate(base, text)).toEqual(expected);
  });

  test.each([
    ['09:07', new Date(2026, 11, 15, 9, 7, 0, 0)],
    ['00:00', new Date(2026, 11, 15, 0, 0, 0, 0)],
    ['', null],
    ['09', null],
    ['ab:07', null],
  ])('time %j', (text, expected) => {
    expect(withTime(base, text)).toEqual(expected);
  });

  test('the field shows the local value, ignores a cleared date and passes on a new time', () => {
    const changes: Date[] = [];
    function Harness() {
      const [value, setValue] = useState(base);
      return (
        <ThemeProvider scheme="light">
          <DateTimeField label="Starts" value={value} onChange={(v) => (changes.push(v), setValue(v))} />
        </ThemeProvider>
      );
    }
    render(<Harness />);
    const date = screen.getByLabelText<HTMLInputElement>('Starts');
    const time = screen.getByLabelText<HTMLInputElement>('Starts, time');
    expect(date.value).toBe('2026-12-15');
    expect(time.value).toBe('14:45');
    expect(time.step).toBe('300');
    fireEvent.change(date, { target: { value: '' } });
    expect(changes).toEqual([]);
    fireEvent.change(time, { target: { value: '09:07' } });
    expect(changes).toEqual([new Date(2026, 11, 15, 9, 7, 0, 0)]);
  });
});

describe('back button', () => {
  function renderAt(entries: string[], index: number) {
    const router = createMemoryRouter(
      [
        { path: '/students', element: <p>roster</p> },
        {
          path: '/students/7',
          element: (
            <ThemeProvider scheme="light">
              <BackButton fallback="/students" />
              <p>record</p>
            </ThemeProvider>
          ),
        },
        { path: '/home', element: <p>home</p> },
      ],
      { initialEntries: entries, initialIndex: index },
    );
    render(<RouterProvider router={router} />);
    return router;
  }

  test('opened directly, it replaces the screen with its fallback', async () => {
    const router = renderAt(['/students/7'], 0);
    fireEvent.click(screen.getByRole('button', { name: 'Back' }));
    await screen.findByText('roster');
    expect(router.state.historyAction).toBe('REPLACE');
  });

  test('with a screen behind it, it goes back there', async () => {
    const router = renderAt(['/home'], 0);
    await router.navigate('/students/7');
    fireEvent.click(await screen.findByRole('button', { name: 'Back' }));
    await screen.findByText('home');
  });
});
