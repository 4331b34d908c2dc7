import { useCallback } from 'react';
import { supabase } from '../connection/supabase';

/**
 * Signs out. The session holder hears the change, empties the session and clears the cache, so
 * nothing more is needed here; failures are not reported.
 */
export function useSignOut(): () => Promise<void> {
  return useCallback(async () => {
    try {
      await supabase().auth.signOut();
    } catch {
      // The user stays on the signed-in screens; nothing useful to tell them.
    }
  }, []);
}
