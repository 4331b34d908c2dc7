export {
  initSupabase,
  auth,
  type ConnectionSettings,
  type DataClient,
  type KeyValueStorage,
} from './session';
export { supabase } from './supabase';
export { joinLiveChannel } from './liveChannel';
export { getPref, setPref } from './prefs';
export { friendlyError } from './friendlyError';
export { authRedirect } from './authRedirect';
export { SITE_URL, APP_URL } from './settings';
