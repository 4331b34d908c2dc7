import { z } from 'zod';

// zod's own e-mail pattern is exactly the address shape the account forms accept: dot-separated
// runs of letters, digits and _ ' + - not ending in an apostrophe, then labels and a final part of
// at least two letters.
const email = z.email({ message: 'Enter a valid email' });

/** The password rule of sign-up, also used alone when a user chooses a new password. */
export const passwordRule = z
  .string()
  .min(12, 'Use at least 12 characters')
  .regex(/[A-Za-z]/, 'Include a letter')
  .regex(/[0-9]/, 'Include a number');

export const signUpSchema = z.object({
  fullName: z.string().trim().min(2, 'Please enter your name').max(120),
  email,
  password: passwordRule,
});

export const signInSchema = z.object({
  email,
  password: z.string().min(1, 'Enter your password'),
});

// An empty optional text is stored as "no value" rather than as an empty string.
const emptyToNull = (value: string | null | undefined) => (value === '' ? null : value);

export const MEDIA_CONSENT = ['granted', 'denied', 'unknown'] as const;

export const studentSchema = z.object({
  firstName: z.string().trim().min(1).max(60),
  lastName: z.string().trim().min(1).max(60),
  preferredName: z.string().trim().max(60).nullable().optional().transform(emptyToNull),
  grade: z.string().max(20).nullable().optional().transform(emptyToNull),
  mediaConsent: z.enum(MEDIA_CONSENT).default('unknown'),
});

export type SignUpInput = z.input<typeof signUpSchema>;
export type StudentRecord = z.output<typeof studentSchema>;
