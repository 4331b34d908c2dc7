import { fireEvent, render, screen } from '@testing-library/react';
import { useState, type ReactNode } from 'react';
import { describe, expect, test, vi } from 'vitest';
import { AVATAR_TONES } from '../theme/palettes';
import { ThemeProvider } from '../theme/ThemeProvider';
import { avatarTone, avatarToneIndex, initials } from './avatar';
import { Button } from './Button';
import { Checkbox, SegmentedControl, Switch } from './Choices';
import { ConfirmDialog } from './ConfirmDialog';
import { Banner } from './Feedback';
import { ListRow } from './ListRow';
import { SkeletonList } from './Skeleton';
import { TextField } from './TextField';

const themed = (ui: ReactNode) => render(<ThemeProvider scheme="light">{ui}</ThemeProvider>);

describe('initials and avatar tones', () => {
  test.each([
    ['  maya   de la  cruz ', 'MC'],
    ['ana', 'A'],
    ['   ', '?'],
    ['', '?'],
    ['élodie martin', 'ÉM'],
  ])('initials(%j) = %s', (name, expected) => {
    expect(initials(name)).toBe(expected);
  });

  test('a name always gets the same tone, computed over UTF-16 code units', () => {
    // h = 31·h + c over "Ab": 31·65 + 98 = 2113, and 2113 mod 8 = 1.
    expect(avatarToneIndex('Ab')).toBe(1);
    expect(avatarToneIndex('')).toBe(0);
    // Long names overflow 32 bits; the hash must wrap, not lose precision.
    const long = 'Maximiliana Hernández-Villanueva';
    let h = 0n;
    for (const c of long) h = (31n * h + BigInt(c.charCodeAt(0))) % 2n ** 32n;
    expect(avatarToneIndex(long)).toBe(Number(h % 8n));
    expect(avatarTone(long, 'dark')).toBe(AVATAR_TONES.dark[avatarToneIndex(long)]);
  });
});

describe('kit behaviour', () => {
  test('a loading button is busy, shows a spinner and ignores presses', () => {
    const onPress = vi.fn();
    themed(<Button label="Save" loading onPress={onPress} />);
    const button = screen.getByRole('button', { name: 'Save' });
    expect(button.getAttribute('aria-busy')).toBe('true');
    fireEvent.click(button);
    expect(onPress).not.toHaveBeenCalled();
  });

  test('a disabled button reports it and ignores presses; an enabled one works', () => {
    const onPress = vi.fn();
    themed(
      <>
        <Button label="Off" disabled onPress={onPress} />
        <Button label="On" onPress={onPress} />
      </>,
    );
    const off = screen.getByRole<HTMLButtonElement>('button', { name: 'Off' });
    expect(off.disabled).toBe(true);
    fireEvent.click(off);
    fireEvent.click(screen.getByRole('button', { name: 'On' }));
    expect(onPress).toHaveBeenCalledTimes(1);
  });

  test('a field with an error shows it, not the hint, and is marked invalid', () => {
    themed(<TextField label="Email" hint="Your school address" error="Enter a valid email" />);
    const input = screen.getByRole('textbox', { name: 'Email' });
    expect(input.getAttribute('aria-invalid')).toBe('true');
    expect(screen.getByRole('alert').textContent).toBe('Enter a valid email');
    expect(screen.queryByText('Your school address')).toBeNull();
    expect((input.parentElement as HTMLElement).style.border).toMatch(/^2px solid/);
  });

  test('a secret field hides its text until revealed', () => {
    themed(<TextField label="Password" secureTextEntry defaultValue="hunter2hunter2" />);
    const input = screen.getByLabelText<HTMLInputElement>('Password');
    expect(input.type).toBe('password');
    fireEvent.click(screen.getByRole('button', { name: 'Show password' }));
    expect(input.type).toBe('text');
    expect(screen.getByRole('button', { name: 'Hide password' }).textContent).toBe('Hide');
  });

  test('a confirm dialog ignores the backdrop and escape while loading', () => {
    const onCancel = vi.fn();
    const dialog = (loading: boolean) => (
      <ThemeProvider scheme="light">
        <ConfirmDialog
          visible
          title="Delete listing?"
          confirmLabel="Delete"
          cancelLabel="Cancel"
          loading={loading}
          onConfirm={() => {}}
          onCancel={onCancel}
        />
      </ThemeProvider>
    );
    const { rerender } = render(dialog(true));
    expect(screen.getByRole('alertdialog', { name: 'Delete listing?' })).toBeTruthy();
    fireEvent.click(screen.getByTestId('dialog-backdrop'));
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.getByRole<HTMLButtonElement>('button', { name: 'Cancel' }).disabled).toBe(true);
    expect(screen.getByRole('button', { name: 'Delete' }).getAttribute('aria-busy')).toBe('true');
    expect(onCancel).not.toHaveBeenCalled();
    rerender(dialog(false));
    fireEvent.click(screen.getByTestId('dialog-backdrop'));
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onCancel).toHaveBeenCalledTimes(2);
  });

  test('a confirm dialog shows its error as a danger banner', () => {
    themed(
      <ConfirmDialog
        visible
        title="Remove?"
        confirmLabel="Remove"
        cancelLabel="Cancel"
        error="You don’t have permission to do that."
        onConfirm={() => {}}
        onCancel={() => {}}
      />,
    );
    expect(screen.getByRole('alert').textContent).toBe('You don’t have permission to do that.');
  });

  test('a row is a button only when it can be pressed, labelled by its texts', () => {
    const onPress = vi.fn();
    themed(
      <>
        <ListRow title="Maya" subtitle="See you tomorrow" trailingText="9:41" onPress={onPress} />
        <ListRow title="Lin" subtitle="Away" />
      </>,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Maya, See you tomorrow, 9:41' }));
    expect(onPress).toHaveBeenCalled();
    expect(screen.queryByRole('button', { name: /Lin/ })).toBeNull();
  });

  test('switch, checkbox and segmented control report and change their state', () => {
    function Controls() {
      const [on, setOn] = useState(false);
      const [agreed, setAgreed] = useState(false);
      const [mode, setMode] = useState('system');
      return (
        <>
          <Switch value={on} onValueChange={setOn} accessibilityLabel="Two-step verification" />
          <Checkbox checked={agreed} onChange={setAgreed} label="I’m 18 or older." />
          <SegmentedControl
            label="Appearance"
            value={mode}
            onChange={setMode}
            options={[
              { value: 'system', label: 'Match device' },
              { value: 'dark', label: 'Dark' },
            ]}
          />
        </>
      );
    }
    themed(<Controls />);
    const toggle = screen.getByRole('switch', { name: 'Two-step verification' });
    expect(toggle.getAttribute('aria-checked')).toBe('false');
    fireEvent.click(toggle);
    expect(toggle.getAttribute('aria-checked')).toBe('true');

    const box = screen.getByRole('checkbox', { name: 'I’m 18 or older.' });
    fireEvent.click(box);
    expect(box.getAttribute('aria-checked')).toBe('true');

    screen.getByRole('radiogroup', { name: 'Appearance' });
    fireEvent.click(screen.getByRole('radio', { name: 'Dark' }));
    expect(screen.getByRole('radio', { name: 'Dark' }).getAttribute('aria-checked')).toBe('true');
    expect(screen.getByRole('radio', { name: 'Match device' }).getAttribute('aria-checked')).toBe('false');
  });

  test('danger and warning banners are announced, others are not', () => {
    themed(
      <>
        <Banner tone="danger" title="Failed" />
        <Banner tone="warning" title="Careful" />
        <Banner tone="info" title="Note" />
      </>,
    );
    expect(screen.getAllByRole('alert').map((a) => a.textContent)).toEqual(['Failed', 'Careful']);
  });

  test('a skeleton list is one busy progress element with the row widths of its pattern', () => {
    const { container } = themed(<SkeletonList rows={4} label="Loading students" />);
    const group = screen.getByRole('progressbar', { name: 'Loading students' });
    expect(group.getAttribute('aria-busy')).toBe('true');
    const widths = [...container.querySelectorAll<HTMLElement>('[aria-hidden="true"] div')]
      .map((d) => d.style.width)
      .filter((w) => w.endsWith('%'));
    expect(widths).toEqual(['55%', '80%', '42%', '63%', '49%', '76%', '36%', '59%']);
  });
});
