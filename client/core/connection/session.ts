import { AuthClient } from '@supabase/auth-js';
import type { SupabaseClient } from '@supabase/supabase-js';

/** The session's client: the backend library's account client, published as its own package. */
export type SessionClient = InstanceType<typeof AuthClient>;

/** An asynchronous key-value store, as the client library and the preference store use it. */
export interface KeyValueStorage {
  getItem(key: string): Promise<string | null> | string | null;
  setItem(key: string, value: string): Promise<void> | void;
  removeItem?(key: string): Promise<void> | void;
}

export interface ConnectionSettings {
  url: string;
  publishableKey: string;
  storage?: KeyValueStorage;
  detectSessionInUrl?: boolean;
}

/** The backend client for data, files, functions and live changes; it has no session of its own. */
export type DataClient = Omit<SupabaseClient, 'auth'>;

let settings: ConnectionSettings | null = null;
let authClient: SessionClient | null = null;

/** Where the session is stored: the key the full backend client uses for the same address. */
export function sessionStorageKey(url: string): string {
  return `sb-${new URL(url).hostname.split('.')[0]}-auth-token`;
}

/**
 * Starts the page's one session: the account client that signs in and out, stores the session
 * and refreshes its token. The sign-in screens need nothing more, so the rest of the backend
 * client (data, files, live changes) loads later in its own chunk and takes its token from
 * here. Later calls return the same client and ignore their settings, because every part of the
 * page must share one session.
 */
export function initSupabase(connection: ConnectionSettings): SessionClient {
  if (authClient) return authClient;
  settings = connection;
  const storage = connection.storage;
  authClient = new AuthClient({
    url: new URL('auth/v1', connection.url.endsWith('/') ? connection.url : `${connection.url}/`).href,
    headers: { Authorization: `Bearer ${connection.publishableKey}`, apikey: connection.publishableKey },
    storageKey: sessionStorageKey(connection.url),
    autoRefreshToken: true,
    persistSession: true,
    flowType: 'pkce',
    detectSessionInUrl: connection.detectSessionInUrl ?? false,
    ...(storage
      ? {
          storage: {
            getItem: (key: string) => storage.getItem(key),
            setItem: (key: string, value: string) => storage.setItem(key, value),
            removeItem: (key: string) => storage.removeItem?.(key),
          },
        }
      : {}),
  });
  return authClient;
}

function notStarted(): Error {
  return new Error('initSupabase() must be called before using the API');
}

/** Whether the page has a session client; the desktop app has none until it knows its server. */
export function hasSessionClient(): boolean {
  return authClient !== null;
}

/** The session's client: sign-in, sign-out, the session, the second step. */
export function auth(): SessionClient {
  if (!authClient) throw notStarted();
  return authClient;
}

/** The settings given to initSupabase, for the data client built from them. */
export function connectionSettings(): ConnectionSettings {
  if (!settings) throw notStarted();
  return settings;
}

/** The store given to initSupabase, which the preference store shares. */
export function configuredPreferenceStorage(): KeyValueStorage | undefined {
  return settings?.storage;
}

/**
 * The data client, loading its chunk on first use. Code that runs before any signed-in screen
 * (the start-up's own reads) uses this; the feature screens' chunks carry the data client with
 * them and call supabase() directly.
 */
export async function dataClient(): Promise<DataClient> {
  return (await import('./supabase')).supabase();
}
