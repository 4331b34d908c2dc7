import { fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, test } from 'vitest';
import { ThemeProvider } from '../theme/ThemeProvider';
import { SegmentedControl } from './Choices';
import { ConfirmDialog } from './ConfirmDialog';

const OPTIONS = [
  { value: 'a', label: 'Alpha' },
  { value: 'b', label: 'Beta' },
  { value: 'c', label: 'Gamma' },
] as const;

function Segments({ dir = 'ltr' }: { dir?: 'ltr' | 'rtl' }) {
  const [value, setValue] = useState<'a' | 'b' | 'c'>('b');
  return (
    <ThemeProvider scheme="light">
      <div dir={dir} style={{ direction: dir }}>
        <SegmentedControl label="Letter" options={OPTIONS} value={value} onChange={setValue} />
      </div>
    </ThemeProvider>
  );
}

const radio = (name: string) => screen.getByRole('radio', { name });
const checkedName = () =>
  screen.getAllByRole('radio').find((r) => r.getAttribute('aria-checked') === 'true')?.textContent;

describe('radio groups move with the arrow keys', () => {
  test('one Tab stop, the checked radio; arrows, Home and End choose and focus, wrapping at the ends', () => {
    render(<Segments />);
    expect(screen.getAllByRole('radio').map((r) => r.tabIndex)).toEqual([-1, 0, -1]);
    radio('Beta').focus();
    const steps: [string, string][] = [
      ['ArrowRight', 'Gamma'],
      ['ArrowDown', 'Alpha'],
      ['ArrowLeft', 'Gamma'],
      ['ArrowUp', 'Beta'],
      ['Home', 'Alpha'],
      ['End', 'Gamma'],
    ];
    for (const [key, expected] of steps) {
      fireEvent.keyDown(document.activeElement!, { key });
      expect([key, checkedName(), document.activeElement?.textContent]).toEqual([key, expected, expected]);
    }
    expect(screen.getAllByRole('radio').map((r) => r.tabIndex)).toEqual([-1, -1, 0]);
  });

  test('right to left, the left arrow moves forward', () => {
    render(<Segments dir="rtl" />);
    radio('Beta').focus();
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowLeft' });
    expect(checkedName()).toBe('Gamma');
  });
});

function DialogHost() {
  const [open, setOpen] = useState(false);
  return (
    <ThemeProvider scheme="light">
      <button type="button" onClick={() => setOpen(true)}>
        Remove
      </button>
      <ConfirmDialog
        visible={open}
        title="Remove Maya?"
        body="Her record stays for a year."
        confirmLabel="Remove student"
        cancelLabel="Cancel"
        onConfirm={() => setOpen(false)}
        onCancel={() => setOpen(false)}
      />
    </ThemeProvider>
  );
}

test('a dialog takes focus to its first control, keeps Tab inside and gives focus back to its opener', async () => {
  render(<DialogHost />);
  const opener = screen.getByRole('button', { name: 'Remove' });
  opener.focus();
  fireEvent.click(opener);
  const cancel = screen.getByRole('button', { name: 'Cancel' });
  const confirm = screen.getByRole('button', { name: 'Remove student' });
  expect(document.activeElement).toBe(cancel);
  expect(screen.getByRole('alertdialog').getAttribute('aria-describedby')).toBeTruthy();

  fireEvent.keyDown(cancel, { key: 'Tab', shiftKey: true });
  expect(document.activeElement).toBe(confirm);
  fireEvent.keyDown(confirm, { key: 'Tab' });
  expect(document.activeElement).toBe(cancel);

  fireEvent.keyDown(window, { key: 'Escape' });
  expect(screen.queryByRole('alertdialog')).toBeNull();
  await Promise.resolve();
  expect(document.activeElement).toBe(opener);
});
