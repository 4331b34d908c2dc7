// Sign-ups and conferences: the shared translation hook and the lazily loaded screens.
export { useLocalizedClassItem } from './signups/useLocalizedClassItem';
export const loadSignupsScreen = () => import('./signups/SignupsScreen');
export const loadNewSignupSheetScreen = () => import('./signups/NewSignupSheetScreen');
export const loadNewConferenceScreen = () => import('./conferences/NewConferenceScreen');
