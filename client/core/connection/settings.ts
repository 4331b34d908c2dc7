import { serverState } from './serverSettings';

// Read when a screen's module first loads, which is after the page settled its server.
const discovery = serverState().discovery;
const trim = (url: string | undefined) => (url ?? '').replace(/\/+$/, '');

/** The public site: legal and contact pages are opened from here. */
export const SITE_URL = trim(discovery?.site_url);

/** The server's web client: links people share, and where e-mail links lead from a browser. */
export const APP_URL = trim(discovery?.web_url);

export const BACKEND_URL = trim(discovery?.api_url);
export const PUBLISHABLE_KEY = discovery?.publishable_key ?? '';
