// The account forms are on the first screen a new user sees, so their rules are plain functions
// rather than a schema library. Each rule answers every message that applies, in order, like the
// other forms' schemas, and the forms show the last one per field.
import { formRules, type FieldRule } from './formRules';
import type { Checkable } from './issues';

// The address shape the account forms accept: dot-separated runs of letters, digits and _ ' + -
// not ending in an apostrophe, then labels and a final part of at least two letters.
const EMAIL = /^(?:[A-Za-z0-9_'+-]+\.)*[A-Za-z0-9_'+-]*[A-Za-z0-9_+-]@(?:[A-Za-z0-9][A-Za-z0-9-]*\.)+[A-Za-z]{2,}$/;

const text = (value: unknown) => (typeof value === 'string' ? value : null);

const emailRule: FieldRule<string> = (value) => {
  const given = text(value);
  return { value: given ?? '', messages: given !== null && EMAIL.test(given) ? [] : ['Enter a valid email'] };
};

const passwordField: FieldRule<string> = (value) => {
  const given = text(value);
  if (given === null) return { value: '', messages: ['Use at least 12 characters'] };
  const messages: string[] = [];
  if (given.length < 12) messages.push('Use at least 12 characters');
  if (!/[A-Za-z]/.test(given)) messages.push('Include a letter');
  if (!/[0-9]/.test(given)) messages.push('Include a number');
  return { value: given, messages };
};

const fullNameRule: FieldRule<string> = (value) => {
  const given = text(value);
  if (given === null) return { value: '', messages: ['Please enter your name'] };
  const trimmed = given.trim();
  const messages: string[] = [];
  if (trimmed.length < 2) messages.push('Please enter your name');
  if (trimmed.length > 120) messages.push('Too big: expected string to have <=120 characters');
  return { value: trimmed, messages };
};

const signInPasswordRule: FieldRule<string> = (value) => {
  const given = text(value);
  return { value: given ?? '', messages: given ? [] : ['Enter your password'] };
};

/** The password rule of sign-up, also used alone when a user chooses a new password. */
export const passwordRule: Checkable<string> = {
  safeParse(data: unknown) {
    const { value, messages } = passwordField(data);
    return messages.length
      ? { success: false, error: { issues: messages.map((message) => ({ path: [], message })) } }
      : { success: true, data: value };
  },
};

export type SignUpInput = { fullName: string; email: string; password: string };

export const signUpSchema = formRules<SignUpInput>({ fullName: fullNameRule, email: emailRule, password: passwordField });

export const signInSchema = formRules<{ email: string; password: string }>({ email: emailRule, password: signInPasswordRule });
