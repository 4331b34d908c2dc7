import { useCallback } from 'react';
import { auth } from '../connection/session';

/**
 * Signs out. The session holder hears the change, empties the session and clears the cache, so
 * nothing more is needed here; failures are not reported.
 */
export function useSignOut(): () => Promise<void> {
  return useCallback(async () => {
    try {
      await auth().signOut();
    } catch {
      // The user stays on the signed-in screens; nothing useful to tell them.
    }
  }, []);
}
