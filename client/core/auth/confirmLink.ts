import { k } from '../i18n/translate';

/**
 * The verification address carried by an e-mail link, accepted only when it points at this
 * backend's own verification endpoint; anything else could send the user to an arbitrary site.
 */
export function verificationTarget(next: string | null, backendUrl: string): URL | null {
  if (!next) return null;
  let target: URL;
  let backend: URL;
  try {
    target = new URL(next);
    backend = new URL(backendUrl);
  } catch {
    return null;
  }
  if (target.origin !== backend.origin || target.pathname !== '/auth/v1/verify') return null;
  return target;
}

export interface LinkTexts {
  title: string;
  subtitle: string;
  button: string;
}

const SIGNUP: LinkTexts = {
  title: k('Confirm your email'),
  subtitle: k('One more step to finish setting up your Velmora account.'),
  button: k('Confirm my email'),
};

const BY_TYPE: Record<string, LinkTexts> = {
  recovery: {
    title: k('Reset your password'),
    subtitle: k('Continue to choose a new password.'),
    button: k('Continue'),
  },
  magiclink: { title: k('Sign in to Velmora'), subtitle: k('Continue to sign in.'), button: k('Sign in') },
  email_change: {
    title: k('Confirm your new email'),
    subtitle: k('Continue to confirm the change.'),
    button: k('Confirm the change'),
  },
  invite: {
    title: k('Accept your invitation'),
    subtitle: k('Continue to set up your Velmora account.'),
    button: k('Accept invitation'),
  },
};

/** The page's texts for a kind of link; a sign-up link, or any unknown kind, asks to confirm. */
export function linkTexts(type: string | null): LinkTexts {
  return (type !== null && Object.prototype.hasOwnProperty.call(BY_TYPE, type) ? BY_TYPE[type] : undefined) ?? SIGNUP;
}
