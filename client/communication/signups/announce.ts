import { supabase } from '../../core/connection';

/**
 * Tells the server a new sheet or conference exists, so it can translate it and let the class's
 * families know. Nobody waits for it, and a failure changes nothing for the person who made it.
 */
export function announce(body: { signupSheetId: string } | { conferenceId: string }): void {
  try {
    supabase()
      .functions.invoke('on-content', { body })
      .catch(() => undefined);
  } catch {
    // Announcing is best effort.
  }
}
