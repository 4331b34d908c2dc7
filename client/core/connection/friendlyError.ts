const GENERIC = 'Something went wrong. Please try again.';
const OFFLINE = 'You appear to be offline. Check your connection and try again.';
const NO_PERMISSION = 'You don’t have permission to do that.';
const WEAK_PASSWORD = 'At least 12 characters, with a letter and a number.';

// WebKit (the desktop app's engine) reports a network failure as "Load failed", so it counts as
// offline alongside the Chromium and React Native wordings.
const OFFLINE_MARKERS = ['Failed to fetch', 'Network request failed', 'Load failed'];

const isPrintable = (value: unknown): value is string | number | boolean =>
  typeof value === 'string' || typeof value === 'number' || typeof value === 'boolean';

// An object without a message of its own has no text worth showing ("[object Object]").
function messageOf(error: unknown): string | null {
  if (typeof error === 'object' && error !== null) {
    const message = (error as { message?: unknown }).message;
    return isPrintable(message) ? String(message) : null;
  }
  return isPrintable(error) ? String(error) : null;
}

function codeOf(error: unknown): string | undefined {
  if (typeof error !== 'object' || error === null) return undefined;
  const code = (error as { code?: unknown }).code;
  return isPrintable(code) ? String(code) : undefined;
}

/** The English text to show a user for any backend or network failure. */
export function friendlyError(error: unknown): string {
  const message = messageOf(error);
  if (message === null) return GENERIC;
  const lower = message.toLowerCase();
  const code = codeOf(error);

  if (lower.includes('invalid login credentials')) return 'That email and password don’t match. Please try again.';
  if (message.includes('Email not confirmed')) return 'Please confirm your email first — check your inbox for a link.';
  if (code === 'otp_expired') return 'That code is wrong or has expired. Ask for a new email.';
  if (message.includes('User already registered')) return 'An account with that email already exists. Try signing in.';
  if (OFFLINE_MARKERS.some((marker) => message.includes(marker))) return OFFLINE;
  // The server's password rule is the one the account screens state, so they say it in its words.
  if (code === 'weak_password') return WEAK_PASSWORD;
  if (code === '42501') {
    const revealing = lower.includes('policy') || lower.includes('permission denied');
    return message.length < 140 && !revealing ? message : NO_PERMISSION;
  }
  if (code === 'P0001' || code === 'P0002') return message;
  if (message.length < 160) return message;
  return GENERIC;
}
