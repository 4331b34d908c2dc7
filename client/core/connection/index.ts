export { initSupabase, supabase, type ConnectionSettings, type KeyValueStorage } from './supabase';
export { getPref, setPref } from './prefs';
export { friendlyError } from './friendlyError';
export { authRedirect } from './authRedirect';
export { SITE_URL, APP_URL } from './settings';
