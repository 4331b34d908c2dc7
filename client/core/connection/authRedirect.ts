import { APP_URL } from './settings';

/** The desktop app's own pages, which it registers with the system as its URL scheme. */
export const DESKTOP_APP_ORIGIN = 'velmora://localhost';

/**
 * Where an e-mail link should lead back to: this page's own origin when it is a web origin; the
 * desktop app's own pages when asked for in the app (the system hands such links to the app,
 * which holds the sign-in key that finishes the flow); else the server's web client.
 */
export function authRedirect(path: string, origin: string = globalThis.location?.origin ?? ''): string {
  if (origin.startsWith('http:') || origin.startsWith('https:')) return origin + path;
  if (origin.startsWith('velmora:') || globalThis.location?.protocol === 'velmora:') return DESKTOP_APP_ORIGIN + path;
  return APP_URL + path;
}
