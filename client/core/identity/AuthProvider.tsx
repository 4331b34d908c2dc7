import type { Session, User } from '@supabase/supabase-js';
import { useQueryClient } from '@tanstack/react-query';
import { createContext, useContext, useEffect, useState, type ReactNode } from 'react';
import { supabase } from '../connection/supabase';

export interface AuthState {
  session: Session | null;
  user: User | null;
  loading: boolean;
}

const AuthContext = createContext<AuthState>({ session: null, user: null, loading: true });

// Marks "no user id remembered yet", distinct from a remembered signed-out state (null).
const UNKNOWN = Symbol('unknown user');

/** Holds the session for the whole page and clears the cache whenever the signed-in user changes. */
export function AuthProvider({ children }: { children: ReactNode }) {
  const queryClient = useQueryClient();
  const [state, setState] = useState<AuthState>({ session: null, user: null, loading: true });

  useEffect(() => {
    let rememberedUserId: string | null | typeof UNKNOWN = UNKNOWN;
    let active = true;

    const publish = (session: Session | null) => {
      const userId = session?.user.id ?? null;
      // The clear runs before the new session reaches any screen, so no screen can read the
      // previous user's cached data under the new user's session.
      if (rememberedUserId !== UNKNOWN && rememberedUserId !== userId) queryClient.clear();
      rememberedUserId = userId;
      setState({ session, user: session?.user ?? null, loading: false });
    };

    supabase()
      .auth.getSession()
      .then(({ data }) => {
        if (active) publish(data.session);
      })
      .catch(() => {
        if (active) publish(null);
      });

    const { data } = supabase().auth.onAuthStateChange((_event, session) => {
      if (active) publish(session);
    });
    return () => {
      active = false;
      data.subscription.unsubscribe();
    };
  }, [queryClient]);

  return <AuthContext.Provider value={state}>{children}</AuthContext.Provider>;
}

export function useAuth(): AuthState {
  return useContext(AuthContext);
}
