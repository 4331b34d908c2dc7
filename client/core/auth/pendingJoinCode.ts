import { getPref, setPref } from '../connection/prefs';

const PENDING_JOIN_KEY = 'velmora.pending-join';

/** Keeps a join code while its owner still has to sign in or create an account. */
export async function savePendingJoinCode(code: string): Promise<void> {
  await setPref(PENDING_JOIN_KEY, code);
}

/** Reads the pending code and clears it, so a code is handed out at most once. */
export async function takePendingJoinCode(): Promise<string | null> {
  const code = await getPref(PENDING_JOIN_KEY);
  if (!code) return null;
  await setPref(PENDING_JOIN_KEY, '');
  return code;
}
