// The account forms are on the first screen a new user sees, so their rules use zod's small build.
import * as z from 'zod/mini';

// zod's own e-mail pattern is exactly the address shape the account forms accept: dot-separated
// runs of letters, digits and _ ' + - not ending in an apostrophe, then labels and a final part of
// at least two letters.
const email = z.email({ message: 'Enter a valid email' });

/** The password rule of sign-up, also used alone when a user chooses a new password. */
export const passwordRule = z
  .string()
  .check(z.minLength(12, 'Use at least 12 characters'), z.regex(/[A-Za-z]/, 'Include a letter'), z.regex(/[0-9]/, 'Include a number'));

export const signUpSchema = z.object({
  fullName: z
    .string()
    .check(z.trim(), z.minLength(2, 'Please enter your name'), z.maxLength(120, 'Too big: expected string to have <=120 characters')),
  email,
  password: passwordRule,
});

export const signInSchema = z.object({
  email,
  password: z.string().check(z.minLength(1, 'Enter your password')),
});

export type SignUpInput = z.input<typeof signUpSchema>;
