import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { describe, expect, test } from 'vitest';
import { getPrefNow } from '../connection/prefs';
import { AppearanceProvider, useAppearance } from './AppearanceProvider';
import { focusRing, isWideWidth } from './interaction';
import { themeFor, themeVariables, ThemeProvider, useTheme } from './ThemeProvider';
import { tint } from './tint';

describe('tint', () => {
  test.each([
    ['resting', '#FFFFFF', { pressed: false, hovered: false }, '#171D1B', '#FFFFFF'],
    ['hovered', '#FFFFFF', { pressed: false, hovered: true }, '#171D1B', '#eceded'],
    ['pressed beats hovered', '#FFFFFF', { pressed: true, hovered: true }, '#171D1B', '#e3e4e4'],
    ['transparent base', 'transparent', { pressed: true, hovered: false }, '#0E6B63', 'rgba(14, 107, 99, 0.12)'],
    ['overlay not in #RRGGBB', '#FFFFFF', { pressed: true, hovered: false }, 'rgba(0,0,0,1)', '#FFFFFF'],
    ['short hex overlay', '#FFFFFF', { pressed: true, hovered: false }, '#000', '#FFFFFF'],
  ])('%s', (_case, base, state, overlay, expected) => {
    expect(tint(base, state, overlay)).toBe(expected);
  });
});

describe('layout and focus rules', () => {
  test('wide from 900', () => {
    expect(isWideWidth(899)).toBe(false);
    expect(isWideWidth(900)).toBe(true);
  });

  test('the focus ring shows only for a focused control in keyboard mode', () => {
    const theme = themeFor('dark');
    expect(focusRing(theme, true, undefined, true)).toEqual({ outline: '3px solid #A8C7FA', outlineOffset: 2 });
    expect(focusRing(theme, true, -2, true)?.outlineOffset).toBe(-2);
    expect(focusRing(theme, true, 2, false)).toBeUndefined();
    expect(focusRing(theme, false, 2, true)).toBeUndefined();
  });

  test('the theme is published as CSS custom properties of the scheme', () => {
    const vars = themeVariables(themeFor('dark'));
    expect(vars['--color-primary']).toBe('#84D5C6');
    expect(vars['--color-on-danger-control']).toBe('#690005');
    expect(vars['--shadow-sm']).toBe('none');
    expect(vars['--radius-xl']).toBe('28px');
    expect(vars['--font-display-size']).toBe('32px');
  });
});

describe('providers', () => {
  test('useTheme outside a provider fails clearly', () => {
    function Bare() {
      useTheme();
      return null;
    }
    expect(() => render(<Bare />)).toThrow('useTheme must be used inside <ThemeProvider>');
  });

  test('the stored appearance applies from the first frame and a change is stored', async () => {
    localStorage.setItem('velmora.appearance', 'dark');
    function Probe() {
      const { scheme } = useTheme();
      const { appearance, setAppearance } = useAppearance();
      return (
        <button onClick={() => setAppearance('light')}>
          {appearance} {scheme}
        </button>
      );
    }
    render(
      <AppearanceProvider>
        <Probe />
      </AppearanceProvider>,
    );
    const button = screen.getByRole('button');
    expect(button.textContent).toBe('dark dark');
    expect(document.documentElement.style.colorScheme).toBe('dark');
    fireEvent.click(button);
    await waitFor(() => expect(button.textContent).toBe('light light'));
    expect(getPrefNow('velmora.appearance')).toBe('light');
    expect(document.documentElement.style.colorScheme).toBe('light');
  });

  test('an invalid stored appearance means following the system', () => {
    localStorage.setItem('velmora.appearance', 'sepia');
    function Probe() {
      return <p>{useAppearance().appearance}</p>;
    }
    render(
      <ThemeProvider scheme="light">
        <AppearanceProvider>
          <Probe />
        </AppearanceProvider>
      </ThemeProvider>,
    );
    expect(screen.getByText('system')).toBeTruthy();
  });
});
