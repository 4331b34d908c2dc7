import { useQuery } from '@tanstack/react-query';
import { supabase } from '../../core/connection';
import type { Listing, ListingFile, ListingFilters, Review } from '../shared/types';

export const LISTING_SELECT = '*, seller_accounts(display_name)';

export function listingCoverUrl(path: string | null | undefined): string | null {
  if (!path) return null;
  return supabase().storage.from('marketplace-covers').getPublicUrl(path).data.publicUrl;
}

/** A signed link to a listing file, valid for ten minutes, delivered as a download. */
export async function listingFileUrl(storagePath: string): Promise<string> {
  const { data, error } = await supabase()
    .storage.from('marketplace-files')
    .createSignedUrl(storagePath, 600, { download: true });
  if (error) throw error;
  return data.signedUrl;
}

export async function fetchListings(filters: ListingFilters): Promise<Listing[]> {
  let query = supabase().from('listings').select(LISTING_SELECT).eq('status', 'published');
  if (filters.sellerId) query = query.eq('seller_id', filters.sellerId);
  if (filters.kind !== 'all') query = query.eq('kind', filters.kind);
  if (filters.price === 'free') query = query.eq('price_cents', 0);
  if (filters.price === 'paid') query = query.gt('price_cents', 0);
  const search = filters.search.trim();
  if (search) query = query.textSearch('search', search, { type: 'websearch' });
  if (filters.sort === 'rating') {
    query = query.order('rating_avg', { ascending: false, nullsFirst: false }).order('rating_count', { ascending: false });
  } else if (filters.sort === 'popular') {
    query = query.order('sales_count', { ascending: false });
  }
  const { data, error } = await query.order('published_at', { ascending: false }).limit(60);
  if (error) throw error;
  return (data ?? []) as Listing[];
}

export function useListings(filters: ListingFilters) {
  return useQuery({ queryKey: ['listings', filters], queryFn: () => fetchListings(filters) });
}

export interface ListingDetail {
  listing: Listing;
  files: ListingFile[];
  reviews: Review[];
}

export async function fetchListing(id: string): Promise<ListingDetail> {
  const db = supabase();
  const [listing, files, reviews] = await Promise.all([
    db.from('listings').select(LISTING_SELECT).eq('id', id).single(),
    db.from('listing_files').select('*').eq('listing_id', id).order('created_at', { ascending: true }),
    db.from('reviews').select('*').eq('listing_id', id).order('created_at', { ascending: false }).limit(50),
  ]);
  if (listing.error) throw listing.error;
  if (files.error) throw files.error;
  if (reviews.error) throw reviews.error;
  return {
    listing: listing.data as Listing,
    files: (files.data ?? []) as ListingFile[],
    reviews: (reviews.data ?? []) as Review[],
  };
}

export function useListing(id: string | undefined) {
  return useQuery({ queryKey: ['listing', id], queryFn: () => fetchListing(id!), enabled: !!id });
}
