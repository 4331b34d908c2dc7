import type { PostgrestError } from '@supabase/supabase-js';
import { useMutation, useQueryClient } from '@tanstack/react-query';
import { supabase } from '../connection/supabase';
import { deviceTimeZone } from '../i18n/format';
import { useSetActiveOrg } from '../identity/useSetActiveOrg';
import type { OrganizationKind } from './onboardingRules';

export interface NewOrganization {
  name: string;
  kind: OrganizationKind;
  emailDomain: string;
  schools: string[];
}

/** Creates a district with its schools, or a single school; yields the new workspace's id. */
export async function createOrganization({ name, kind, emailDomain, schools }: NewOrganization): Promise<string> {
  const answer: { data: unknown; error: PostgrestError | null } = await supabase().rpc('create_organization', {
    p_name: name.trim(),
    p_kind: kind,
    p_email_domain: emailDomain,
    p_schools: schools,
    p_time_zone: deviceTimeZone(),
    p_accept_terms: true,
  });
  if (answer.error) throw answer.error;
  return String(answer.data);
}

export function useCreateOrganization() {
  const queryClient = useQueryClient();
  const setActiveOrg = useSetActiveOrg();
  return useMutation({
    mutationFn: createOrganization,
    onSuccess: async (orgId) => {
      await queryClient.invalidateQueries({ queryKey: ['me'] });
      await setActiveOrg(orgId);
    },
  });
}
