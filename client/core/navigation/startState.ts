import type { MfaStatus } from '../identity/useMfaStatus';
import type { Me } from '../identity/types';

/** Which states may show a screen; every route names one. */
export type GuardGroup = 'always' | 'signed-out' | 'onboarding' | 'app' | 'join';

export interface StartInputs {
  sessionLoading: boolean;
  signedIn: boolean;
  /** The `me` record; undefined while it loads or when it could not be loaded. */
  me: Me | undefined;
  meLoadingFirstTime: boolean;
  /** The assurance levels; undefined while they load or when they could not be read. */
  mfa: MfaStatus | undefined;
  mfaLoadingFirstTime: boolean;
}

export interface StartState {
  ready: boolean;
  signedIn: boolean;
  hasWorkspace: boolean;
  twoStepRequired: boolean;
  factorEnrolled: boolean;
  twoStepSatisfied: boolean;
  inside: boolean;
}

/**
 * Derives the guard state. A `me` record that failed to load counts as no workspace, and an
 * unreadable assurance level as neither enrolled nor verified, so a failure never lets a user
 * past a two-step requirement.
 */
export function startState(input: StartInputs): StartState {
  const { signedIn, me, mfa } = input;
  const hasWorkspace = signedIn && !!me?.active;
  const twoStepRequired = signedIn && !!me?.isStaff && me.active?.organizations?.require_staff_mfa === true;
  const factorEnrolled = signedIn && mfa?.nextLevel === 'aal2';
  const twoStepSatisfied = !(twoStepRequired || factorEnrolled) || mfa?.currentLevel === 'aal2';
  const ready = !input.sessionLoading && (!signedIn || (!input.meLoadingFirstTime && !input.mfaLoadingFirstTime));
  return {
    ready,
    signedIn,
    hasWorkspace,
    twoStepRequired,
    factorEnrolled,
    twoStepSatisfied,
    inside: ready && signedIn && hasWorkspace && twoStepSatisfied,
  };
}

export function groupAllows(group: GuardGroup, state: StartState): boolean {
  const app = state.signedIn && state.hasWorkspace && state.twoStepSatisfied;
  switch (group) {
    case 'always':
      return true;
    case 'signed-out':
      return !state.signedIn;
    case 'onboarding':
      return state.signedIn && (!state.hasWorkspace || !state.twoStepSatisfied);
    case 'app':
      return app;
    case 'join':
      return !state.signedIn || app;
  }
}

/** The screen a state starts on: welcome and home share "/", onboarding has its own. */
export function entryPath(state: StartState): string {
  return groupAllows('onboarding', state) ? '/onboarding' : '/';
}

/** "/" is the welcome screen while signed out and the home tab otherwise. */
export function groupOfPath(routeGroup: GuardGroup | 'root', signedIn: boolean): GuardGroup {
  if (routeGroup !== 'root') return routeGroup;
  return signedIn ? 'app' : 'signed-out';
}

const PUBLIC_PATHS = new Set(['/sign-in', '/sign-up', '/onboarding', '/reset-password', '/join', '/confirm', '/']);

/** Paths that are never remembered as the place to return to after signing in. */
export function isPublicPath(pathname: string): boolean {
  const trimmed = pathname.length > 1 ? pathname.replace(/\/+$/, '') : pathname;
  return PUBLIC_PATHS.has(trimmed);
}
