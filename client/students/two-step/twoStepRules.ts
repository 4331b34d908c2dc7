export interface FactorRow {
  id: string;
  factor_type: string;
  status: string;
}

export interface FactorSummary {
  passkeyId: string | null;
  totpId: string | null;
}

const verified = (factors: readonly FactorRow[]) => factors.filter((f) => f.status === 'verified');

export function summarizeFactors(factors: readonly FactorRow[]): FactorSummary {
  const usable = verified(factors);
  return {
    passkeyId: usable.find((f) => f.factor_type === 'webauthn')?.id ?? null,
    totpId: usable.find((f) => f.factor_type === 'totp')?.id ?? null,
  };
}

/** The sentence under "Two-step verification" naming the methods the account has. */
export function methodsSentence(factors: readonly FactorRow[]): string {
  const usable = verified(factors);
  const passkey = usable.some((f) => f.factor_type === 'webauthn');
  const app = usable.some((f) => f.factor_type === 'totp');
  const methods =
    passkey && app ? 'a passkey or an authenticator app' : passkey ? 'a passkey' : app ? 'an authenticator app' : null;
  const lead = methods ? `You confirm it’s you with ${methods}.` : 'No sign-in methods yet.';
  return `${lead} Having both means you can still get in if you lose a device.`;
}

/** Passkeys cannot be created or used in this client; accounts may still hold one made elsewhere. */
export function passkeysPossible(): boolean {
  return false;
}

/** What the code field keeps of anything typed or pasted: the first six digits. */
export function keepCodeDigits(text: string): string {
  return text.replace(/\D/g, '').slice(0, 6);
}

/** The setup key as people copy it by eye: groups of four separated by single blanks. */
export function groupSecret(secret: string): string {
  return (secret.match(/.{1,4}/g) ?? []).join(' ');
}

/** "Authenticator 2026-12-15 09:30": tells a user's several authenticators apart. */
export function authenticatorName(now: Date): string {
  return `Authenticator ${now.toISOString().slice(0, 16).replace('T', ' ')}`;
}

const SVG_PREFIX = 'data:image/svg+xml;utf-8,';

/** The SVG text of the enrolment's QR code, which arrives as a data URI. */
export function qrSvg(dataUri: string): string {
  return dataUri.startsWith(SVG_PREFIX) ? dataUri.slice(SVG_PREFIX.length) : dataUri;
}

export const WRONG_CODE = 'That code didn’t work. Codes change every 30 seconds, so try the newest one.';

export function isWrongCode(error: unknown): boolean {
  const message = typeof error === 'object' && error !== null && 'message' in error ? String(error.message) : '';
  return message.toLowerCase().includes('invalid');
}

export const SNOOZE_MS = 259_200_000;
export const snoozeKey = (userId: string) => `velmora.two-step-reminder.${userId}`;

export interface ReminderInputs {
  isStaff: boolean;
  workspaceRequiresTwoStep: boolean;
  nextLevel: string | null | undefined;
  /** Undefined until the stored snooze time has been read. */
  snoozedUntil: number | undefined;
  now: number;
}

export function showsReminder(input: ReminderInputs): boolean {
  return (
    input.isStaff &&
    !input.workspaceRequiresTwoStep &&
    input.nextLevel !== 'aal2' &&
    input.snoozedUntil !== undefined &&
    input.snoozedUntil <= input.now
  );
}

export function readSnooze(stored: string | null): number {
  const value = Number.parseInt(stored ?? '', 10);
  return Number.isFinite(value) ? value : 0;
}
