import type { Session, User } from '@supabase/supabase-js';
import { useQueryClient } from '@tanstack/react-query';
import { createContext, useContext, useEffect, useState, type ReactNode } from 'react';
import { auth, hasSessionClient } from '../connection/session';
import { createSessionPublisher } from './sessionPublisher';

export interface AuthState {
  session: Session | null;
  user: User | null;
  loading: boolean;
}

const AuthContext = createContext<AuthState>({ session: null, user: null, loading: true });

/** Holds the session for the whole page and clears the cache whenever the signed-in user changes. */
export function AuthProvider({ children }: { children: ReactNode }) {
  const queryClient = useQueryClient();
  const [state, setState] = useState<AuthState>({ session: null, user: null, loading: true });

  useEffect(() => {
    // Without a server there is no session to wait for: the page asks for the server first.
    if (!hasSessionClient()) {
      setState({ session: null, user: null, loading: false });
      return;
    }
    let active = true;
    const publish = createSessionPublisher(
      () => queryClient.clear(),
      (session) => setState({ session, user: session?.user ?? null, loading: false }),
    );

    auth()
      .getSession()
      .then(({ data }) => {
        if (active) publish(data.session);
      })
      .catch(() => {
        if (active) publish(null);
      });

    const { data } = auth().onAuthStateChange((_event, session) => {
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
