import { createClient } from '@supabase/supabase-js';
import { auth, connectionSettings, type DataClient } from './session';

let client: DataClient | null = null;

async function sessionToken(): Promise<string | null> {
  const { data } = await auth().getSession();
  return data.session?.access_token ?? null;
}

/**
 * The page's one data client (tables, functions, files, live changes), built on first use from
 * the settings initSupabase was given. It keeps no session: every request asks the session's
 * client for the current token, so there is one session and one token refresher in the page.
 */
export function supabase(): DataClient {
  if (client) return client;
  const { url, publishableKey } = connectionSettings();
  const created = createClient(url, publishableKey, { accessToken: sessionToken });
  // Live channels hold the token they joined with: hand them each new one as it is issued, and
  // the publishable key again once signed out.
  auth().onAuthStateChange((event, session) => {
    if (event === 'SIGNED_OUT') void created.realtime.setAuth();
    else if (session) void created.realtime.setAuth(session.access_token);
  });
  client = created;
  return client;
}
