import { useMutation, useQueryClient } from '@tanstack/react-query';
import { supabase } from '../../core/connection';
import { useAuth } from '../../core/identity';

export interface SaveReview {
  listingId: string;
  rating: number;
  body: string;
  existing: boolean;
}

/** Writes the user's review of a listing (a blank text is stored as none). */
export function useSaveReview() {
  const client = useQueryClient();
  const userId = useAuth().user?.id;
  return useMutation({
    mutationFn: async ({ listingId, rating, body, existing }: SaveReview) => {
      const text = body.trim() || null;
      const reviews = supabase().from('reviews');
      const { error } = existing
        ? await reviews
            .update({ rating, body: text })
            .eq('listing_id', listingId)
            .eq('buyer_id', userId ?? '')
        : await reviews.insert({ listing_id: listingId, buyer_id: userId, rating, body: text });
      if (error) throw error;
    },
    onSuccess: (_, { listingId }) => client.invalidateQueries({ queryKey: ['listing', listingId] }),
  });
}

export function useDeleteReview() {
  const client = useQueryClient();
  return useMutation({
    mutationFn: async ({ listingId, buyerId }: { listingId: string; buyerId: string }) => {
      const { error } = await supabase().from('reviews').delete().eq('listing_id', listingId).eq('buyer_id', buyerId);
      if (error) throw error;
    },
    onSuccess: (_, { listingId }) => client.invalidateQueries({ queryKey: ['listing', listingId] }),
  });
}
