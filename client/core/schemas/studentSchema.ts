// The student form's rules, as plain functions with the messages a schema library would give.
import { formRules, type FieldRule } from './formRules';

export const MEDIA_CONSENT = ['granted', 'denied', 'unknown'] as const;
type MediaConsent = (typeof MEDIA_CONSENT)[number];

export type StudentRecord = {
  firstName: string;
  lastName: string;
  /** No value (null) when left empty. */
  preferredName: string | null | undefined;
  grade: string | null | undefined;
  mediaConsent: MediaConsent;
};

const kindOf = (value: unknown) => (value === null ? 'null' : Array.isArray(value) ? 'array' : typeof value);
const notText = (value: unknown) => `Invalid input: expected string, received ${kindOf(value)}`;
const tooSmall = (min: number) => `Too small: expected string to have >=${min} characters`;
const tooBig = (max: number) => `Too big: expected string to have <=${max} characters`;

/** A required text, trimmed, of 1 to `max` characters. */
const requiredName =
  (max: number): FieldRule<string> =>
  (value) => {
    if (typeof value !== 'string') return { value: '', messages: [notText(value)] };
    const trimmed = value.trim();
    const messages: string[] = [];
    if (trimmed.length < 1) messages.push(tooSmall(1));
    if (trimmed.length > max) messages.push(tooBig(max));
    return { value: trimmed, messages };
  };

/** An optional text of at most `max` characters (trimmed first when asked); empty means no value. */
const optionalText =
  (max: number, trim: boolean): FieldRule<string | null | undefined> =>
  (value) => {
    if (value === null || value === undefined) return { value, messages: [] };
    if (typeof value !== 'string') return { value: null, messages: [notText(value)] };
    const text = trim ? value.trim() : value;
    return { value: text === '' ? null : text, messages: text.length > max ? [tooBig(max)] : [] };
  };

const consent: FieldRule<MediaConsent> = (value) => {
  if (value === undefined) return { value: 'unknown', messages: [] };
  if ((MEDIA_CONSENT as readonly unknown[]).includes(value)) return { value: value as MediaConsent, messages: [] };
  return {
    value: 'unknown',
    messages: [`Invalid option: expected one of ${MEDIA_CONSENT.map((option) => `"${option}"`).join('|')}`],
  };
};

export const studentSchema = formRules<StudentRecord>({
  firstName: requiredName(60),
  lastName: requiredName(60),
  preferredName: optionalText(60, true),
  grade: optionalText(20, false),
  mediaConsent: consent,
});
