import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { supabase } from '../../core/connection';
import { useAuth } from '../../core/identity';
import { callMarketplace } from '../shared/marketplaceCall';
import type { Purchase, PurchaseStatus, Sale } from '../shared/types';

const LIBRARY_STATUSES: PurchaseStatus[] = ['paid', 'checking', 'disputed', 'refunded'];

/** Whether the purchases give access to the listing: only a paid one does. */
export function ownsListing(purchases: Purchase[] | undefined, listingId: string): boolean {
  return (purchases ?? []).some((p) => p.listing_id === listingId && p.status === 'paid');
}

export function useMyPurchases() {
  const userId = useAuth().user?.id;
  return useQuery({
    queryKey: ['purchases', userId],
    enabled: !!userId,
    queryFn: async (): Promise<Purchase[]> => {
      const { data, error } = await supabase()
        .from('purchases')
        .select('*, listings(id, title, kind, cover_path, status, seller_accounts(display_name))')
        .eq('buyer_id', userId!)
        // Payments being checked or paid back stay in the library with their state.
        .in('status', LIBRARY_STATUSES)
        .not('listing_id', 'is', null)
        .order('created_at', { ascending: false });
      if (error) throw error;
      return (data ?? []) as Purchase[];
    },
  });
}

export async function claimFree(id: string): Promise<void> {
  const { error } = await supabase().rpc('claim_free_listing', { p_listing: id });
  if (error) throw error;
}

export function useClaimFree() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: claimFree,
    onSuccess: () => queryClient.invalidateQueries({ queryKey: ['purchases'] }),
  });
}

export function useBuyListing() {
  return useMutation({
    mutationFn: async (listingId: string) => (await callMarketplace({ action: 'checkout', listingId })).url as string,
  });
}

export function useMySales() {
  const userId = useAuth().user?.id;
  return useQuery({
    queryKey: ['my-sales', userId],
    enabled: !!userId,
    queryFn: async (): Promise<Sale[]> => {
      const { data, error } = await supabase()
        .from('purchases')
        .select('id, amount_cents, platform_fee_cents, status, created_at, listings!inner(id, title, seller_id)')
        .eq('listings.seller_id', userId!)
        .eq('status', 'paid')
        .order('created_at', { ascending: false });
      if (error) throw error;
      return (data ?? []) as unknown as Sale[];
    },
  });
}
