import { z } from 'zod';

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

export type StudentRecord = z.output<typeof studentSchema>;
