import { useRef } from 'react';
import { useAuth } from '../identity/AuthProvider';
import { useMe } from '../identity/useMe';
import { useMfaStatus } from '../identity/useMfaStatus';
import { startState, type StartState } from './startState';

/**
 * The guard state of the page. `ready` latches: once the first answers are in, later reloads of
 * the `me` record or the assurance level keep the screens up instead of the start-up gate.
 */
export function useStartState(): StartState & { everReady: boolean } {
  const { session, loading } = useAuth();
  const me = useMe();
  const mfa = useMfaStatus();
  const signedIn = !!session;
  const state = startState({
    sessionLoading: loading,
    signedIn,
    me: me.data,
    meLoadingFirstTime: signedIn && me.isPending && me.fetchStatus !== 'idle',
    mfa: mfa.data,
    mfaLoadingFirstTime: signedIn && mfa.isPending && mfa.fetchStatus !== 'idle',
  });
  const everReady = useRef(false);
  if (state.ready) everReady.current = true;
  return { ...state, everReady: everReady.current };
}
