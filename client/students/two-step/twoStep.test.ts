import { describe, expect, test } from 'vitest';
import {
  authenticatorName,
  groupSecret,
  isWrongCode,
  keepCodeDigits,
  methodsSentence,
  passkeysPossible,
  qrSvg,
  readSnooze,
  showsReminder,
  summarizeFactors,
  SNOOZE_MS,
} from './twoStepRules';

const totp = (status: string, id = 't') => ({ id, factor_type: 'totp', status });
const passkey = (status: string, id = 'p') => ({ id, factor_type: 'webauthn', status });

test.each([
  ['123 456', '123456'],
  ['12345678', '123456'],
  ['12a3-4', '1234'],
])('the code field keeps the digits of %j', (typed, kept) => {
  expect(keepCodeDigits(typed)).toBe(kept);
});

describe('factors', () => {
  test('only verified factors count', () => {
    expect(summarizeFactors([totp('unverified', 'old'), passkey('verified'), totp('verified', 'new')])).toEqual({
      passkeyId: 'p',
      totpId: 'new',
    });
    expect(summarizeFactors([totp('unverified')])).toEqual({ passkeyId: null, totpId: null });
  });

  test.each([
    [[], 'No sign-in methods yet.'],
    [[totp('verified')], 'You confirm it’s you with an authenticator app.'],
    [[passkey('verified'), totp('unverified')], 'You confirm it’s you with a passkey.'],
    [[passkey('verified'), totp('verified')], 'You confirm it’s you with a passkey or an authenticator app.'],
  ])('methods sentence %#', (factors, lead) => {
    expect(methodsSentence(factors)).toBe(`${lead} Having both means you can still get in if you lose a device.`);
  });
});

test('setup pieces: key groups, factor name, QR text, wrong codes, passkeys', () => {
  expect(groupSecret('JBSWY3DPEHPK3PXPAB')).toBe('JBSW Y3DP EHPK 3PXP AB');
  expect(authenticatorName(new Date(Date.UTC(2026, 11, 5, 9, 7, 30)))).toBe('Authenticator 2026-12-05 09:07');
  expect(qrSvg('data:image/svg+xml;utf-8,<svg/>')).toBe('<svg/>');
  expect(isWrongCode({ message: 'Invalid TOTP code entered' })).toBe(true);
  expect(isWrongCode({ message: 'Failed to fetch' })).toBe(false);
  expect(passkeysPossible()).toBe(false);
});

describe('reminder', () => {
  const now = 1_800_000_000_000;
  const shown = { isStaff: true, workspaceRequiresTwoStep: false, nextLevel: 'aal1', snoozedUntil: 0, now };
  test.each([
    ['staff without a factor', {}, true],
    ['a guardian', { isStaff: false }, false],
    ['a workspace that requires two-step', { workspaceRequiresTwoStep: true }, false],
    ['a verified factor', { nextLevel: 'aal2' }, false],
    ['snooze not read yet', { snoozedUntil: undefined }, false],
    ['snoozed until later', { snoozedUntil: now + SNOOZE_MS }, false],
    ['a snooze that ran out', { snoozedUntil: now - 1 }, true],
  ])('%s', (_case, change, expected) => {
    expect(showsReminder({ ...shown, ...change })).toBe(expected);
  });

  test.each([
    [null, 0],
    ['garbage', 0],
    ['1800000000000', 1_800_000_000_000],
  ])('stored snooze %j', (stored, value) => {
    expect(readSnooze(stored)).toBe(value);
  });
});
