import { useQueryClient } from '@tanstack/react-query';
import { useCallback } from 'react';
import { setPref } from '../connection/prefs';
import { activeOrgPrefKey } from './activeMembership';
import { useAuth } from './AuthProvider';

/** Switches the active workspace: remembers it for this user and resets every query at once. */
export function useSetActiveOrg(): (orgId: string) => Promise<void> {
  const queryClient = useQueryClient();
  const { user } = useAuth();
  return useCallback(
    async (orgId: string) => {
      if (!user) return;
      await setPref(activeOrgPrefKey(user.id), orgId);
      await queryClient.resetQueries();
    },
    [queryClient, user],
  );
}
