// What the rest of the client may use of the marketplace.
export {
  money,
  priceLabel,
  kindLabel,
  kindName,
  ratingText,
  fileSizeText,
  LISTING_KINDS,
  KIND_LABELS,
  GRADE_BANDS,
  GOAL_AREAS,
} from './shared/rules';
export { Cover } from './shared/Cover';
export { Stars } from './shared/Stars';
export { Chips } from './shared/Chips';
export { ListingCard } from './shared/ListingCard';
export { callMarketplace, openPaymentPage, UNREACHABLE, SOMETHING_WRONG } from './shared/marketplaceCall';
export { useListing, useListings, listingFileUrl, listingCoverUrl } from './data/listings';
export { useMyPurchases } from './data/purchases';
export type { Listing, ListingFile, Review, Purchase, SellerAccount, ListingStatus } from './shared/types';

// The screens load on demand, each in its own chunk, so the route table imports them through here.
export const loadMarketScreen = () => import('./browse/MarketScreen');
export const loadListingScreen = () => import('./listing/ListingScreen');
export const loadListingEditorScreen = () => import('./sell/ListingEditorScreen');
export const loadSellerScreen = () => import('./seller/SellerScreen');
export { ReportButton } from './moderation/ReportButton';
export { StarInput } from './reviews/StarInput';
export {
  useReport,
  useIsModerator,
  useReviewQueue,
  useModerateListing,
  useOpenReports,
  useReportTarget,
  useResolveReport,
} from './moderation/moderationData';
export { useSaveReview, useDeleteReview } from './reviews/reviewData';
export const loadModerationScreen = () => import('./moderation/ModerationScreen');
