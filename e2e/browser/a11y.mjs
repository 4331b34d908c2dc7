// The accessibility check every screen's journey runs at the states it reaches: axe-core with the
// WCAG 2.0 and 2.1 A and AA rules on the page as it is now. A failure lists each violation as
// rule, element and why, so the fault can be fixed where it starts (the kit component or the
// palette token), not worked around per screen.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const clientDir = fileURLToPath(new URL('../../client/', import.meta.url));
const { AxeBuilder } = createRequire(`${clientDir}package.json`)('@axe-core/playwright');

const WCAG_AA = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'];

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
  const results = await new AxeBuilder({ page }).withTags(WCAG_AA).analyze();
  const lines = describeViolations(results.violations);
  assert.equal(lines.length, 0, `accessibility violations on ${state}:\n  ${lines.join('\n  ')}`);
}
