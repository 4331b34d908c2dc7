import { useSyncExternalStore, type CSSProperties } from 'react';
import type { Theme } from './ThemeProvider';
import { WIDE_BREAKPOINT } from './tokens';

let keyboardMode = false;
const listeners = new Set<() => void>();
let installed = false;

function setKeyboardMode(on: boolean) {
  if (on === keyboardMode) return;
  keyboardMode = on;
  // Mirrored on the page's root so style sheets can draw the ring too (a focused heading).
  if (on) document.documentElement.dataset.keyboard = '';
  else delete document.documentElement.dataset.keyboard;
  listeners.forEach((listener) => listener());
}

// Observed in the capture phase on the window, before any control handles the event.
function install() {
  if (installed || typeof window === 'undefined') return;
  installed = true;
  window.addEventListener(
    'keydown',
    (event) => {
      if (!event.metaKey && !event.ctrlKey && !event.altKey) setKeyboardMode(true);
    },
    true,
  );
  window.addEventListener('pointerdown', () => setKeyboardMode(false), true);
  window.addEventListener('mousedown', () => setKeyboardMode(false), true);
}

function subscribeKeyboardMode(listener: () => void) {
  install();
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** Whether the user is moving around with the keyboard, so focus rings should show. */
export function useKeyboardMode(): boolean {
  return useSyncExternalStore(
    subscribeKeyboardMode,
    () => keyboardMode,
    () => false,
  );
}

/** The focus outline of a control: only for keyboard users, never after a pointer press. */
export function focusRing(
  theme: Theme,
  focused: boolean,
  offset = 2,
  keyboard = keyboardMode,
): CSSProperties | undefined {
  if (!focused || !keyboard) return undefined;
  return { outline: `3px solid ${theme.colors.focusRing}`, outlineOffset: offset };
}

function wideQuery(): MediaQueryList | null {
  return typeof globalThis.matchMedia === 'function'
    ? globalThis.matchMedia(`(min-width: ${WIDE_BREAKPOINT}px)`)
    : null;
}

/** Whether a window of this width uses the wide layout. */
export const isWideWidth = (width: number) => width >= WIDE_BREAKPOINT;

function subscribeWidth(onChange: () => void) {
  window.addEventListener('resize', onChange);
  const query = wideQuery();
  query?.addEventListener('change', onChange);
  return () => {
    window.removeEventListener('resize', onChange);
    query?.removeEventListener('change', onChange);
  };
}

export function useIsWide(): boolean {
  return useSyncExternalStore(
    subscribeWidth,
    () => isWideWidth(window.innerWidth),
    () => false,
  );
}

export function useWindowWidth(): number {
  return useSyncExternalStore(
    subscribeWidth,
    () => window.innerWidth,
    () => 1024,
  );
}
