import { describe, expect, test } from 'vitest';
import { signInSchema, signUpSchema, passwordRule } from './accountSchemas';
import { studentSchema } from './studentSchema';
import { check, lastMessagePerField } from './issues';

const GOOD_SIGN_UP = { fullName: 'Ana Ruiz', email: 'ana@school.org', password: 'correcthorse12' };
const messagesOf = (schema: Parameters<typeof check>[0], candidate: unknown) => {
  const result = check(schema, candidate);
  return result.ok ? [] : result.issues.map((issue) => `${issue.field}: ${issue.message}`);
};

describe('signUpSchema', () => {
  test.each([
    ['a one-letter name inside spaces', { fullName: '  A  ' }, ['fullName: Please enter your name']],
    [
      'a name of 121 characters',
      { fullName: 'n'.repeat(121) },
      ['fullName: Too big: expected string to have <=120 characters'],
    ],
    ['twelve letters, no digit', { password: 'abcdefghijkl' }, ['password: Include a number']],
    ['twelve digits, no letter', { password: '123456789012' }, ['password: Include a letter']],
    ['four mixed characters', { password: 'ab12' }, ['password: Use at least 12 characters']],
    [
      'short, no digit: every failure, in order',
      { password: 'abc' },
      ['password: Use at least 12 characters', 'password: Include a number'],
    ],
    ['no domain ending', { email: 'ana@school' }, ['email: Enter a valid email']],
    ['a local part ending in an apostrophe', { email: "ana'@school.org" }, ['email: Enter a valid email']],
    ['two dots in a row', { email: 'ana..ruiz@school.org' }, ['email: Enter a valid email']],
    ['a one-letter final part', { email: 'ana@school.o' }, ['email: Enter a valid email']],
    ['a label starting with a hyphen', { email: 'ana@-school.org' }, ['email: Enter a valid email']],
    ['an apostrophe, plus and dots inside', { email: "o'brien+iep.team@mail.k12.school.org" }, []],
    ['a password of spaces and signs is not trimmed', { password: ' a1          ' }, []],
  ])('%s', (_case, change, expected) => {
    expect(messagesOf(signUpSchema, { ...GOOD_SIGN_UP, ...change })).toEqual(expected);
  });

  test('the name is passed on trimmed', () => {
    expect(check(signUpSchema, { ...GOOD_SIGN_UP, fullName: '  Ana Ruiz ' })).toEqual({
      ok: true,
      value: GOOD_SIGN_UP,
    });
  });

  test('the forms keep the last message per field', () => {
    const result = check(signUpSchema, { fullName: 'A', email: 'x', password: 'abc' });
    expect(result.ok).toBe(false);
    if (result.ok) return;
    expect(lastMessagePerField(result.issues)).toEqual({
      fullName: 'Please enter your name',
      email: 'Enter a valid email',
      password: 'Include a number',
    });
  });

  test('the password rule checks a lone value', () => {
    expect(messagesOf(passwordRule, 'abcdefghijkl')).toEqual([': Include a number']);
    expect(check(passwordRule, 'abcdefghijk1')).toEqual({ ok: true, value: 'abcdefghijk1' });
  });
});

test.each([
  ['an empty password', { email: 'ana@school.org', password: '' }, ['password: Enter your password']],
  ['a bad address and a password', { email: 'ana', password: 'x' }, ['email: Enter a valid email']],
  ['both present', { email: 'ana@school.org', password: 'x' }, []],
])('signInSchema: %s', (_case, candidate, expected) => {
  expect(messagesOf(signInSchema, candidate)).toEqual(expected);
});

describe('studentSchema', () => {
  test.each([
    [
      'a first name of spaces',
      { firstName: '   ', lastName: 'Ruiz' },
      ['firstName: Too small: expected string to have >=1 characters'],
    ],
    [
      'a 61-character last name',
      { firstName: 'Ana', lastName: 'r'.repeat(61) },
      ['lastName: Too big: expected string to have <=60 characters'],
    ],
    [
      'a 21-character grade',
      { firstName: 'Ana', lastName: 'Ruiz', grade: 'g'.repeat(21) },
      ['grade: Too big: expected string to have <=20 characters'],
    ],
    [
      'an unknown consent',
      { firstName: 'Ana', lastName: 'Ruiz', mediaConsent: 'maybe' },
      ['mediaConsent: Invalid option: expected one of "granted"|"denied"|"unknown"'],
    ],
  ])('%s fails', (_case, candidate, expected) => {
    expect(messagesOf(studentSchema, candidate)).toEqual(expected);
  });

  test('texts are trimmed, an empty preferred name is null and consent defaults to unknown', () => {
    expect(check(studentSchema, { firstName: ' Ana ', lastName: 'Ruiz ', preferredName: '  ', grade: null })).toEqual({
      ok: true,
      value: { firstName: 'Ana', lastName: 'Ruiz', preferredName: null, grade: null, mediaConsent: 'unknown' },
    });
  });
});
