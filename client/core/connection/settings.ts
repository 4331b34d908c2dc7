import { SETTINGS } from '../../settings';

/** The public site: legal and contact pages are opened from here. */
export const SITE_URL = SETTINGS.siteUrl.replace(/\/+$/, '');

/** The hosted client: e-mail links lead here when the page is not served over HTTP(S). */
export const APP_URL = SETTINGS.appUrl.replace(/\/+$/, '');

export const BACKEND_URL = SETTINGS.backendUrl;
export const PUBLISHABLE_KEY = SETTINGS.publishableKey;
