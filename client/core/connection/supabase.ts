import { createClient, type SupabaseClient } from '@supabase/supabase-js';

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

let client: SupabaseClient | null = null;
let configuredStorage: KeyValueStorage | undefined;

/**
 * Creates the page's one backend client. Later calls return the same client and ignore their
 * settings, because every part of the page must share one session.
 */
export function initSupabase(settings: ConnectionSettings): SupabaseClient {
  if (client) return client;
  configuredStorage = settings.storage;
  const storage = settings.storage
    ? {
        getItem: (key: string) => settings.storage!.getItem(key),
        setItem: (key: string, value: string) => settings.storage!.setItem(key, value),
        removeItem: (key: string) => settings.storage!.removeItem?.(key),
      }
    : undefined;
  client = createClient(settings.url, settings.publishableKey, {
    auth: {
      autoRefreshToken: true,
      persistSession: true,
      flowType: 'pkce',
      detectSessionInUrl: settings.detectSessionInUrl ?? false,
      ...(storage ? { storage } : {}),
    },
  });
  return client;
}

/** The backend client; initSupabase must have run first. */
export function supabase(): SupabaseClient {
  if (!client) throw new Error('initSupabase() must be called before using the API');
  return client;
}

/** The store given to initSupabase, which the preference store shares. */
export function configuredPreferenceStorage(): KeyValueStorage | undefined {
  return configuredStorage;
}
