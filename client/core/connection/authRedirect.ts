import { APP_URL } from './settings';

/**
 * Where an e-mail link should lead back to: this page's own origin when it is a web origin, else
 * the hosted client (the desktop app's bundle scheme cannot be opened from a mail program).
 */
export function authRedirect(path: string, origin: string = globalThis.location?.origin ?? ''): string {
  if (origin.startsWith('http:') || origin.startsWith('https:')) return origin + path;
  return APP_URL + path;
}
