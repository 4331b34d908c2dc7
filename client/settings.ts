declare const __VELMORA_SETTINGS__: {
  backendUrl: string;
  publishableKey: string;
  siteUrl: string;
  appUrl: string;
};

/** Build settings, taken from the checked-in local settings file at build time. */
export const SETTINGS = __VELMORA_SETTINGS__;
