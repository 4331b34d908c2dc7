import { useEffect, useLayoutEffect, useRef, type RefObject } from 'react';

const FOCUSABLE = [
  'button:not([disabled])',
  'a[href]',
  'input:not([disabled]):not([type="hidden"])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  '[tabindex]:not([tabindex="-1"])',
].join(', ');

/** The controls inside an element that the Tab key reaches, in order. */
export function focusableIn(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(
    (element) => element.tabIndex >= 0 && (typeof element.checkVisibility !== 'function' || element.checkVisibility()),
  );
}

/**
 * Keeps the keyboard inside an open dialog: it takes focus to its first control when it opens,
 * Tab and Shift+Tab wrap around its controls, and on closing focus goes back to the control that
 * opened it (when that control is still on the page).
 */
export function useDialogFocus(sheet: RefObject<HTMLElement | null>, open: boolean) {
  const opener = useRef<HTMLElement | null>(null);

  useLayoutEffect(() => {
    if (!open) return;
    opener.current = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const root = sheet.current;
    if (root) (focusableIn(root)[0] ?? root).focus();
    return () => {
      const back = opener.current;
      opener.current = null;
      // After this commit the dialog is gone; the opener may be gone too, replaced by what the
      // action changed, in which case the page's own focus keeping takes over.
      queueMicrotask(() => {
        if (back?.isConnected) back.focus();
      });
    };
  }, [open, sheet]);

  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => {
      const root = sheet.current;
      if (event.key !== 'Tab' || !root) return;
      const controls = focusableIn(root);
      if (controls.length === 0) {
        event.preventDefault();
        return;
      }
      const first = controls[0];
      const last = controls[controls.length - 1];
      const active = document.activeElement;
      const inside = active instanceof Node && root.contains(active);
      if (event.shiftKey && (active === first || !inside)) {
        event.preventDefault();
        last.focus();
      } else if (!event.shiftKey && (active === last || !inside)) {
        event.preventDefault();
        first.focus();
      }
    };
    document.addEventListener('keydown', onKey, true);
    return () => document.removeEventListener('keydown', onKey, true);
  }, [open, sheet]);
}
