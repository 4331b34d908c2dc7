import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, test } from 'vitest';
import { BRIDGE_GLOBAL } from '../desktop/bridge';
import { ThemeProvider } from '../theme/ThemeProvider';
import { Button } from '../ui/Button';
import { AuthShell } from './AuthShell';

const ring = (element: HTMLElement) => element.style.outlineWidth === '3px' && element.style.outlineStyle === 'solid';

function setWidth(width: number) {
  act(() => {
    window.innerWidth = width;
    window.dispatchEvent(new Event('resize'));
  });
}

afterEach(() => {
  delete (globalThis as Record<string, unknown>)[BRIDGE_GLOBAL];
  setWidth(1024);
});

describe('the signed-out frame', () => {
  test('the brand panel appears from 920 wide', () => {
    render(
      <ThemeProvider scheme="light">
        <AuthShell title="Sign in to Velmora">
          <p>form</p>
        </AuthShell>
      </ThemeProvider>,
    );
    setWidth(919);
    expect(screen.queryByRole('complementary', { name: 'About Velmora' })).toBeNull();
    expect(screen.getByText('Private by design · Encrypted in transit and at rest')).toBeTruthy();
    setWidth(920);
    expect(screen.getByRole('complementary', { name: 'About Velmora' })).toBeTruthy();
    expect(screen.getByRole('contentinfo')).toBeTruthy();
    expect(screen.getByRole('heading', { level: 1, name: 'Sign in to Velmora' })).toBeTruthy();
  });

  test('footer links open outside the application', () => {
    const calls: unknown[] = [];
    (globalThis as Record<string, unknown>)[BRIDGE_GLOBAL] = {
      core: { invoke: (...args: unknown[]) => (calls.push(args), Promise.resolve(null)) },
    };
    render(
      <ThemeProvider scheme="light">
        <AuthShell title="Welcome" />
      </ThemeProvider>,
    );
    fireEvent.click(screen.getByRole('link', { name: 'Terms' }));
    expect(calls).toEqual([['open_external', { url: 'http://127.0.0.1:54321/terms' }]]);
  });
});

describe('keyboard mode', () => {
  test('tabbing shows the focus ring; a pointer press hides it until the next key', () => {
    render(
      <ThemeProvider scheme="light">
        <Button label="Continue" />
      </ThemeProvider>,
    );
    const button = screen.getByRole('button', { name: 'Continue' });
    fireEvent.keyDown(window, { key: 'Tab' });
    fireEvent.focus(button);
    expect(ring(button)).toBe(true);
    fireEvent.pointerDown(button);
    expect(ring(button)).toBe(false);
    fireEvent.keyDown(window, { key: 'c', ctrlKey: true });
    expect(ring(button)).toBe(false);
    fireEvent.keyDown(window, { key: 'ArrowDown' });
    expect(ring(button)).toBe(true);
  });
});
