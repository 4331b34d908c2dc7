export { AuthProvider, useAuth, type AuthState } from './AuthProvider';
export { useMe, meKey, fetchMe } from './useMe';
export { useSetActiveOrg } from './useSetActiveOrg';
export { useMfaStatus, mfaStatusKey, fetchMfaStatus, type MfaStatus } from './useMfaStatus';
export { useSignOut } from './useSignOut';
export { createAppQueryClient } from './queryClient';
export { chooseActiveMembership, activeOrgPrefKey } from './activeMembership';
export * from './roles';
export type * from './types';
