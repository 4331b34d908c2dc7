// The accessibility check every screen's journey runs at the states it reaches: axe-core with the
// WCAG 2.0 and 2.1 A and AA rules on the page as it is now. A failure lists each violation as
// rule, element and why, so the fault can be fixed where it starts (the kit component or the
// palette token), not worked around per screen.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const clientDir = fileURLToPath(new URL('../../client/', import.meta.url));
const axeSource = createRequire(`${clientDir}package.json`)('axe-core').source;

const WCAG_AA = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'];

/** The two window sizes the journeys check: the wide desktop window and a narrow one. */
export const WIDE = { width: 1240, height: 820 };
export const NARROW = { width: 420, height: 800 };

/** Readable lines for axe's violations: one per rule and element. */
export function describeViolations(violations) {
  return violations.flatMap((violation) =>
    violation.nodes.map(
      (node) => `${violation.id} (${violation.impact ?? 'n/a'}) at ${node.target.join(' ')}: ${node.failureSummary?.replace(/\s+/g, ' ') ?? violation.help}`,
    ),
  );
}

/**
 * Fails the test when the page, in its current state, breaks a WCAG 2.1 A/AA rule. `state` names
 * the screen and state in the failure message ("roster, empty", "invite dialog open").
 */
export async function expectAccessible(page, state) {
  // A dialog fading in or a screen sliding is checked as it ends up, not half-way through.
  await page.evaluate(() =>
    Promise.all(
      document
        .getAnimations()
        .filter((animation) => animation.effect?.getComputedTiming().iterations !== Infinity)
        .map((animation) => animation.finished.catch(() => {})),
    ),
  );
  // axe is put on the page once per page load and asked for violations only: a check then takes
  // about a second, where a fresh injection with every result kind took several.
  if (!(await page.evaluate(() => 'axe' in window))) await page.evaluate(axeSource);
  const violations = await page.evaluate(
    (tags) => window.axe.run(document, { runOnly: { type: 'tag', values: tags }, resultTypes: ['violations'] }).then((r) => r.violations),
    WCAG_AA,
  );
  const lines = describeViolations(violations);
  assert.equal(lines.length, 0, `accessibility violations on ${state}:\n  ${lines.join('\n  ')}`);
}

/**
 * The client's own texts in a language, for finding controls on a translated screen:
 * `const t = textsIn('ar'); page.getByRole('button', { name: t('Sign in') })`. Texts without a
 * translation (the staff screens) stay as written; `{name}` placeholders are filled from `values`.
 */
export function textsIn(lang) {
  const catalogue = lang === 'en' ? {} : JSON.parse(readFileSync(`${clientDir}core/catalogues/${lang}.json`, 'utf8'));
  return (text, values = {}) => (catalogue[text] ?? text).replace(/\{(\w+)\}/g, (whole, name) => values[name] ?? whole);
}

/** Where focus is now, in a few words, and whether the user can see it (a ring, or a field's thick border). */
async function focusState(page) {
  return page.evaluate(() => {
    const element = document.activeElement;
    if (!element || element === document.body || element === document.documentElement) {
      return { lost: true, visible: false, what: 'the page body' };
    }
    const style = getComputedStyle(element);
    const ring = style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2;
    const box = element.matches('input, textarea') ? getComputedStyle(element.parentElement) : null;
    const field = !!box && parseFloat(box.borderTopWidth) >= 2;
    const name = (element.getAttribute('aria-label') ?? element.textContent ?? '').trim().slice(0, 60);
    return { lost: false, visible: ring || field, what: `${element.tagName.toLowerCase()} "${name}"` };
  });
}

/** Fails unless something has focus and shows it (the ring is drawn on the render after the focus). */
export async function expectFocusVisible(page) {
  let state;
  for (let attempt = 0; attempt < 10; attempt += 1) {
    state = await focusState(page);
    if (state.visible) return;
    await page.waitForTimeout(30);
  }
  assert.fail(`focus is not visible: it is on ${state.what}`);
}

/** Waits until `target` has focus (a heading after a screen change, a dialog's first control). */
export async function expectFocusOn(page, target, what) {
  await target.waitFor();
  // The locator is resolved again on every look: a screen may replace its heading element once
  // its data arrives, and focus then belongs on the new one.
  const deadline = Date.now() + 10_000;
  while (!(await target.evaluate((element) => element === document.activeElement).catch(() => false))) {
    if (Date.now() > deadline) assert.fail(`focus is on ${(await focusState(page)).what}, not on ${what}`);
    await page.waitForTimeout(50);
  }
  await expectFocusVisible(page);
}

/**
 * Presses Tab (or Shift+Tab) until `target` has focus, checking at every stop that focus shows;
 * fails after `most` presses. Yields the number of presses.
 */
export async function tabTo(page, target, { backwards = false, most = 40 } = {}) {
  await target.waitFor();
  const handle = await target.elementHandle();
  for (let presses = 0; presses <= most; presses += 1) {
    if (await handle.evaluate((element) => element === document.activeElement)) return presses;
    if (presses === most) break;
    await page.keyboard.press(backwards ? 'Shift+Tab' : 'Tab');
    await expectFocusVisible(page);
  }
  assert.fail(`${target} was not reached in ${most} presses of ${backwards ? 'Shift+Tab' : 'Tab'}; focus is on ${(await focusState(page)).what}`);
}

/**
 * Fails unless `text` sits in exactly one live region, read out politely: a status, or an alert
 * or region marked polite. A second region with the same text would be heard twice.
 */
export async function expectAnnouncedOnce(page, text) {
  const regions = await page.evaluate((wanted) => {
    const live = [...document.querySelectorAll('[role="alert"], [role="status"], [aria-live]')];
    return live
      .filter((region) => region.textContent.includes(wanted))
      .map((region) => region.getAttribute('aria-live') ?? (region.getAttribute('role') === 'status' ? 'polite' : 'assertive'));
  }, text);
  assert.deepEqual(regions, ['polite'], `"${text}" is announced by ${regions.length} live region(s): ${regions.join(', ')}`);
}
