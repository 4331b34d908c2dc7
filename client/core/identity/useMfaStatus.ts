import { keepPreviousData, useQuery } from '@tanstack/react-query';
import { auth } from '../connection/session';
import { useAuth } from './AuthProvider';

export interface MfaStatus {
  currentLevel: string | null;
  nextLevel: string | null;
}

export const mfaStatusKey = (userId: string | undefined, accessToken: string | undefined) =>
  ['mfa', userId, accessToken] as const;

export async function fetchMfaStatus(): Promise<MfaStatus> {
  const { data, error } = await auth().mfa.getAuthenticatorAssuranceLevel();
  if (error) throw error;
  return { currentLevel: data.currentLevel, nextLevel: data.nextLevel };
}

/**
 * The session's assurance level. The access token is part of the key so a refreshed or stepped-up
 * session is asked again, while the previous answer stays on screen.
 */
export function useMfaStatus() {
  const { session } = useAuth();
  return useQuery({
    queryKey: mfaStatusKey(session?.user.id, session?.access_token),
    queryFn: fetchMfaStatus,
    enabled: !!session,
    placeholderData: keepPreviousData,
  });
}
