import { useEffect, useRef } from 'react';
import { useLocation } from 'react-router';
import { focusableIn } from '../ui/dialogFocus';

// Where keyboard and screen-reader users are after the page changes under them: on the new
// screen's heading after a move to another screen, and never left on the page's body when the
// control they were on disappears (a form replaced by its result, a dialog closed by its action).

/** How long a screen that is still loading may take to show its heading. */
const HEADING_WAIT_MS = 10_000;

function openDialog(): HTMLElement | null {
  return document.querySelector<HTMLElement>('[aria-modal="true"]');
}

function screenHeading(): HTMLElement | null {
  return document.querySelector<HTMLElement>('main h1') ?? document.querySelector<HTMLElement>('h1');
}

function focusWithoutTabStop(element: HTMLElement) {
  if (!element.hasAttribute('tabindex')) element.setAttribute('tabindex', '-1');
  element.focus();
}

/**
 * Focuses the open dialog's first control; else the heading of the nearest part of the page that
 * held the lost control and is still there (its card, else the screen); else the screen's heading.
 */
function focusWhereTheUserWas(ancestors: readonly Element[]) {
  const dialog = openDialog();
  if (dialog) {
    (focusableIn(dialog)[0] ?? dialog).focus();
    return;
  }
  for (const ancestor of ancestors) {
    if (!ancestor.isConnected) continue;
    const heading = ancestor.querySelector<HTMLElement>('h1, h2, h3');
    if (heading) {
      focusWithoutTabStop(heading);
      return;
    }
  }
  const heading = screenHeading();
  if (heading) focusWithoutTabStop(heading);
}

const focusLost = () => document.activeElement === null || document.activeElement === document.body;

/**
 * After a move to another screen, focuses its heading as soon as it shows (a screen may show a
 * placeholder first), unless the user has moved on to a control meanwhile.
 */
function focusHeadingWhenShown(): () => void {
  const before = document.activeElement;
  const userMoved = () => document.activeElement !== before && !focusLost();
  const tryNow = () => {
    if (userMoved()) return true;
    const heading = openDialog() ? null : screenHeading();
    if (!heading) return false;
    focusWithoutTabStop(heading);
    return true;
  };
  if (tryNow()) return () => {};
  const observer = new MutationObserver(() => {
    if (tryNow()) stop();
  });
  const timer = setTimeout(() => stop(), HEADING_WAIT_MS);
  function stop() {
    observer.disconnect();
    clearTimeout(timer);
  }
  observer.observe(document.body, { childList: true, subtree: true });
  return stop;
}

/** When the focused control leaves the page, focus goes to the dialog or a heading, not the body. */
function keepFocusOnThePage(): () => void {
  let last: Element | null = null;
  let ancestors: Element[] = [];
  const onFocusIn = (event: FocusEvent) => {
    last = event.target instanceof Element ? event.target : null;
    ancestors = [];
    for (let at = last?.parentElement; at && at !== document.body; at = at.parentElement) ancestors.push(at);
  };
  const observer = new MutationObserver(() => {
    if (!last || last.isConnected) return;
    last = null;
    const around = ancestors;
    // A closing dialog hands focus back to its opener in the same turn; wait for that first.
    setTimeout(() => {
      if (focusLost()) focusWhereTheUserWas(around);
    }, 0);
  });
  document.addEventListener('focusin', onFocusIn);
  observer.observe(document.body, { childList: true, subtree: true });
  return () => {
    document.removeEventListener('focusin', onFocusIn);
    observer.disconnect();
  };
}

/** Keeps focus where the user is across screen changes; the root of the screens calls it once. */
export function useScreenFocus() {
  const { pathname } = useLocation();
  const firstScreen = useRef(true);

  useEffect(() => keepFocusOnThePage(), []);

  useEffect(() => {
    // The first screen of a page load keeps the browser's own start: nothing was focused before.
    if (firstScreen.current) {
      firstScreen.current = false;
      return;
    }
    return focusHeadingWhenShown();
  }, [pathname]);
}
