import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import type { PostgrestError } from '@supabase/supabase-js';
import { supabase } from '../../core/connection';
import { useAuth } from '../../core/identity';
import { callMarketplace } from '../shared/marketplaceCall';
import type { SellerAccount, SellerPayouts, SellerProfile } from '../shared/types';

export function useSellerProfile(userId: string | undefined) {
  return useQuery({
    queryKey: ['seller-profile', userId],
    enabled: !!userId,
    queryFn: async (): Promise<SellerProfile | null> => {
      const { data, error } = await supabase()
        .from('seller_accounts')
        .select('user_id, display_name, bio, created_at')
        .eq('user_id', userId!)
        .maybeSingle();
      if (error) throw error;
      return data;
    },
  });
}

export function useSellerAccount() {
  const userId = useAuth().user?.id;
  return useQuery({
    queryKey: ['seller', userId],
    enabled: !!userId,
    queryFn: async (): Promise<SellerAccount | null> => {
      const answer: { data: unknown; error: PostgrestError | null } = await supabase()
        .from('seller_accounts')
        .select('*')
        .eq('user_id', userId!)
        .maybeSingle();
      if (answer.error) throw answer.error;
      return answer.data as SellerAccount | null;
    },
  });
}

/** The user's own payout account (provider account id and charge status); null before payout setup. */
export function useSellerPayouts() {
  const userId = useAuth().user?.id;
  return useQuery({
    queryKey: ['seller', userId, 'payouts'],
    enabled: !!userId,
    queryFn: async (): Promise<SellerPayouts | null> => {
      const { data, error } = await supabase()
        .from('seller_payouts')
        .select('provider_account_id, charges_enabled')
        .eq('user_id', userId!)
        .maybeSingle();
      if (error) throw error;
      return data;
    },
  });
}

const trimmedOrNull = (text: string | null | undefined) => {
  const trimmed = (text ?? '').trim();
  return trimmed === '' ? null : trimmed;
};

export interface SellerFields {
  displayName: string;
  bio?: string | null;
}

export function useCreateSeller() {
  const userId = useAuth().user?.id;
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: async ({ displayName, bio }: SellerFields) => {
      const { error } = await supabase()
        .from('seller_accounts')
        .insert({ user_id: userId, display_name: displayName.trim(), bio: trimmedOrNull(bio) });
      if (error) throw error;
    },
    onSuccess: () => queryClient.invalidateQueries({ queryKey: ['seller'] }),
  });
}

export function useUpdateSellerProfile() {
  const userId = useAuth().user?.id;
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: async ({ displayName, bio }: SellerFields) => {
      const { error } = await supabase()
        .from('seller_accounts')
        .update({ display_name: displayName.trim(), bio: trimmedOrNull(bio) })
        .eq('user_id', userId!);
      if (error) throw error;
    },
    onSuccess: async () => {
      await queryClient.invalidateQueries({ queryKey: ['seller'] });
      await queryClient.invalidateQueries({ queryKey: ['seller-profile'] });
    },
  });
}

export function useSellerOnboarding() {
  return useMutation({ mutationFn: async () => (await callMarketplace({ action: 'onboard' })).url as string });
}

export function useRefreshSeller() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: async () => {
      await callMarketplace({ action: 'refresh-seller' });
    },
    onSuccess: () => queryClient.invalidateQueries({ queryKey: ['seller'] }),
  });
}

export function useSellerDashboard() {
  return useMutation({ mutationFn: async () => (await callMarketplace({ action: 'dashboard' })).url as string });
}
