import { describe, expect, it } from 'vitest';
import { checkMediaConsent, type ConsentInput } from './checkMediaConsent';
import { preparedSize } from './prepareImage';
import { consentBannerBody, submitLabel, submitProblem } from './composerRules';

const granted: ConsentInput = { id: 'a', displayName: 'Ana', mediaConsent: 'granted' };
const unknown: ConsentInput = { id: 'b', displayName: 'Ben', mediaConsent: 'unknown' };
const denied: ConsentInput = { id: 'c', displayName: 'Cy', mediaConsent: 'denied' };

describe('checkMediaConsent', () => {
  it.each([
    ['no photos: anything goes', [unknown, denied], 'class', false, false, true, undefined, []],
    ['one tagged student without consent, privately', [unknown], 'tagged', true, false, true, undefined, ['Ben']],
    ['several tagged, one without consent', [granted, unknown], 'tagged', true, false, false, 'shared_photos', ['Ben']],
    [
      'several tagged, all with consent',
      [granted, { ...granted, id: 'd' }],
      'tagged',
      true,
      false,
      true,
      undefined,
      [],
    ],
    ['class, nobody tagged', [], 'class', true, false, false, 'untagged', []],
    ['class, nobody pictured', [], 'class', true, true, true, undefined, []],
    ['class, a tagged student without consent', [granted, unknown], 'class', true, false, false, 'no_consent', ['Ben']],
    ['class, everyone consents', [granted], 'class', true, false, true, undefined, []],
  ] as const)('%s', (_, students, audience, photos, unpictured, ok, reason, blocked) => {
    const outcome = checkMediaConsent([...students], audience, photos, unpictured);
    expect([outcome.ok, outcome.reason, outcome.blocked.map((b) => b.displayName), outcome.warnings]).toEqual([
      ok,
      reason,
      blocked,
      [],
    ]);
  });
});

describe('composer rules', () => {
  it.each([
    [false, 'class', 0, 'Post to class'],
    [false, 'tagged', 1, 'Send to 1 family'],
    [false, 'tagged', 3, 'Send to 3 families'],
    [true, 'tagged', 3, 'Schedule for Friday 7:30'],
  ] as const)('submit label (later %s, %s, %i)', (later, audience, n, label) => {
    expect(submitLabel(later, 'Friday 7:30', audience, n)).toBe(label);
  });

  it('refuses an empty update and a send time under two minutes ahead', () => {
    const now = Date.now();
    expect(submitProblem('  ', 0, false, new Date(), now)).toBe('Add a message or at least one photo.');
    expect(submitProblem('', 1, false, new Date(), now)).toBeNull();
    expect(submitProblem('hi', 0, true, new Date(now + 90_000), now)).toBe(
      'Pick a time at least a few minutes from now.',
    );
    expect(submitProblem('hi', 0, true, new Date(now + 180_000), now)).toBeNull();
  });

  it('names the students without consent in the banner', () => {
    expect(consentBannerBody('no_consent', ['Ben'])).toBe(
      'Ben doesn’t have photo consent. Switch to “Only tagged students’ families” to send privately.',
    );
    expect(consentBannerBody('shared_photos', ['Ben', 'Cy'])).toBe(
      'Ben, Cy don’t have photo consent. Send a separate post to each family instead.',
    );
  });

  it.each([
    [4000, 3000, 2048, 1536],
    [1000, 3000, 683, 2048],
    [1600, 1200, 1600, 1200],
    [2048, 2048, 2048, 2048],
  ])('scales %ix%i to %ix%i', (w, h, width, height) => {
    expect(preparedSize(w, h)).toEqual({ width, height });
  });
});
