export type ListingStatus = 'draft' | 'pending_review' | 'published' | 'removed';

export interface Listing {
  id: string;
  seller_id: string;
  title: string;
  description: string;
  kind: string;
  price_cents: number;
  grade_bands: string[];
  goal_areas: string[];
  status: ListingStatus;
  cover_path: string | null;
  rating_avg: number | string | null;
  rating_count: number;
  sales_count: number;
  published_at: string | null;
  updated_at: string;
  review_note: string | null;
  seller_accounts?: { display_name: string } | null;
}

export interface ListingFile {
  id: string;
  listing_id: string;
  storage_path: string;
  filename: string;
  mime_type: string;
  size_bytes: number | null;
  is_preview: boolean;
  created_at: string;
}

export interface Review {
  id: string;
  listing_id: string;
  buyer_id: string;
  rating: number;
  body: string | null;
  author_name: string | null;
  created_at: string;
}

/**
 * "paid" gives access; "checking" is a payment waiting for a refund or a moderator, "disputed" one
 * the buyer's bank is contesting, "refunded" one paid back; "open" and "expired" are checkouts.
 */
export type PurchaseStatus = 'open' | 'paid' | 'expired' | 'refunded' | 'checking' | 'disputed';

export interface Purchase {
  id: string;
  buyer_id: string;
  listing_id: string | null;
  status: PurchaseStatus;
  amount_cents: number;
  platform_fee_cents: number;
  created_at: string;
  listings: Pick<Listing, 'id' | 'title' | 'kind' | 'cover_path' | 'status' | 'seller_accounts'> | null;
}

export interface Sale {
  id: string;
  amount_cents: number | null;
  platform_fee_cents: number | null;
  status: string;
  created_at: string;
  listings: { id: string; title: string; seller_id: string };
}

export interface SellerAccount {
  user_id: string;
  display_name: string;
  bio: string | null;
  /** Whether this seller can take payments on this server now (readable by everyone). */
  can_charge: boolean;
  created_at: string;
}

/** The seller's own payout account at the payment provider; only they and moderators read it. */
export interface SellerPayouts {
  provider_account_id: string | null;
  charges_enabled: boolean;
}

/** How this server takes payments: for real, as a test in which no money moves, or not at all. */
export type PaymentsMode = 'live' | 'test' | 'off';

export interface SellerProfile {
  user_id: string;
  display_name: string;
  bio: string | null;
  created_at: string;
}

/** "all" or one of the listing kinds. */
export type KindFilter = string;
export type PriceFilter = 'all' | 'free' | 'paid';
export type SortOrder = 'new' | 'rating' | 'popular';

export interface ListingFilters {
  search: string;
  kind: KindFilter;
  price: PriceFilter;
  sort: SortOrder;
  sellerId?: string;
}
