// The marketplace's lists and the texts made from numbers: prices, ratings, file sizes, the
// payout estimate, status badges and the names files are stored under.
import type { ListingStatus } from './types';

type Tr = (text: string, values?: Record<string, string | number>) => string;
type Trn = (singular: string, plural: string, count: number, values?: Record<string, string | number>) => string;

export const LISTING_KINDS = ['resource', 'goal_pack', 'template', 'visual', 'guide'] as const;
export type ListingKind = (typeof LISTING_KINDS)[number];

export const KIND_LABELS: Record<ListingKind, string> = {
  resource: 'Resource',
  goal_pack: 'Goal pack',
  template: 'Template',
  visual: 'Visual support',
  guide: 'Family guide',
};

export const GRADE_BANDS = ['PreK', 'K–2', '3–5', '6–8', '9–12', 'Transition'] as const;

export const GOAL_AREAS = [
  'Reading',
  'Writing',
  'Math',
  'Communication',
  'Social-emotional',
  'Behavior',
  'Life skills',
  'Motor',
] as const;

export const FILE_TYPES = [
  'application/pdf',
  'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
  'application/vnd.openxmlformats-officedocument.presentationml.presentation',
  'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet',
  'image/png',
  'image/jpeg',
  'application/zip',
] as const;
export const COVER_TYPES = ['image/png', 'image/jpeg', 'image/webp'] as const;
export const FILE_LIMIT_BYTES = 104857600;
export const COVER_LIMIT_BYTES = 5242880;

/** "$4" for 400 cents, "$4.50" for 450. */
export function money(cents: number): string {
  return cents % 100 === 0 ? `$${cents / 100}` : `$${(cents / 100).toFixed(2)}`;
}

export function priceLabel(cents: number, tr: Tr): string {
  return cents === 0 ? tr('Free') : money(cents);
}

/** The English label of a kind; unknown kinds read "Resource". */
export function kindName(kind: string): string {
  return (KIND_LABELS as Record<string, string>)[kind] ?? KIND_LABELS.resource;
}

export function kindLabel(kind: string, tr: Tr): string {
  return tr(kindName(kind));
}

export function ratingText(avg: number | string | null, count: number, trn: Trn): string {
  if (!count) return '';
  const value = Number(avg ?? 0).toFixed(1);
  return trn('{avg} out of 5 ({count} review)', '{avg} out of 5 ({count} reviews)', count, { avg: value, count });
}

export function fileSizeText(bytes: number | null | undefined): string {
  if (!bytes) return '';
  if (bytes > 1_000_000) return `${(bytes / 1_000_000).toFixed(1)} MB`;
  return `${Math.max(1, Math.round(bytes / 1000))} KB`;
}

/** The name a file is stored under: runs of other characters become "_", the last 120 kept. */
export function safeFileName(name: string): string {
  return name.replace(/[^A-Za-z0-9_. -]+/g, '_').slice(-120);
}

export function coverExtension(name: string): string {
  const dot = name.lastIndexOf('.');
  const ext = (dot >= 0 ? name.slice(dot + 1) : name)
    .toLowerCase()
    .replace(/[^a-z0-9]/g, '')
    .slice(0, 5);
  return ext || 'png';
}

export function listingFilePath(userId: string, listingId: string, name: string, now = Date.now()): string {
  return `${userId}/${listingId}/${now}-${safeFileName(name)}`;
}

export function coverPath(userId: string, listingId: string, name: string, now = Date.now()): string {
  return `${userId}/${listingId}/cover-${now}.${coverExtension(name)}`;
}

export type PriceCheck = { cents: number; error: null } | { cents: null; error: string };

/** Reads a typed price in dollars into cents, with the message for a price that can't be used. */
export const PAYMENTS_OFF = 'Paid resources aren’t set up on this server.';

/** The price as typed, in cents, or why it cannot be saved; `paymentsOff` when the server takes no payments. */
export function parsePrice(typed: string, canCharge: boolean, paymentsOff = false): PriceCheck {
  const cleaned = typed.replace(/[$,\s]/g, '');
  const dollars = Number(cleaned === '' ? '0' : cleaned);
  if (!Number.isFinite(dollars) || dollars < 0) return { cents: null, error: 'Enter a price in dollars, like 4 or 4.50.' };
  const cents = Math.round(dollars * 100);
  if (cents > 0 && cents < 100) return { cents: null, error: 'Paid resources cost at least $1.' };
  if (cents > 10000) return { cents: null, error: 'The most you can charge is $100.' };
  if (cents > 0 && paymentsOff) return { cents: null, error: PAYMENTS_OFF };
  if (cents > 0 && !canCharge) {
    return { cents: null, error: 'Set up payouts on the Sell tab before charging. You can list it free for now.' };
  }
  return { cents, error: null };
}

/** What the seller keeps of a sale, after the 15% fee and the card fee (2.9% + 30¢). */
export function estimatedPayout(cents: number): number {
  return Math.max(0, cents - Math.round(0.15 * cents) - Math.round(0.029 * cents) - 30);
}

export function priceHint(typed: string, canCharge: boolean, paymentsOff = false): string {
  if (paymentsOff) return `${PAYMENTS_OFF} Enter 0 to share it free.`;
  if (!canCharge) return 'Enter 0 to share it free. To charge, set up payouts on the Sell tab.';
  const cleaned = typed.replace(/[$,\s]/g, '');
  const cents = Math.round(Number(cleaned === '' ? '0' : cleaned) * 100);
  if (Number.isFinite(cents) && cents >= 100) {
    return `You get about ${money(estimatedPayout(cents))} per sale after Velmora’s 15% and Stripe’s card fee.`;
  }
  return 'Enter 0 to share it free, or $1 to $100.';
}

/** Dollars as the editor shows them: "4.50", "12". */
export function priceInput(cents: number): string {
  return cents % 100 === 0 ? String(cents / 100) : (cents / 100).toFixed(2);
}

export type BadgeToneName = 'success' | 'warning' | 'danger' | 'neutral';

export function statusBadge(status: ListingStatus, publishedAt: string | null): { label: string; tone: BadgeToneName } {
  switch (status) {
    case 'published':
      return { label: 'Live', tone: 'success' };
    case 'pending_review':
      return { label: 'In review', tone: 'warning' };
    case 'removed':
      return { label: 'Not approved', tone: 'danger' };
    default:
      return publishedAt ? { label: 'Not listed', tone: 'neutral' } : { label: 'Draft', tone: 'neutral' };
  }
}

/** "3 sales · about $12.75 after Velmora’s fee, before Stripe’s card fee." */
export function earningsLine(sales: { amount_cents: number | null; platform_fee_cents: number | null }[]): string {
  const paid = sales.filter((s) => (s.amount_cents ?? 0) > 0);
  const total = paid.reduce((sum, s) => sum + (s.amount_cents ?? 0) - (s.platform_fee_cents ?? 0), 0);
  const n = paid.length;
  return `${n} ${n === 1 ? 'sale' : 'sales'} · about ${money(total)} after Velmora’s fee, before Stripe’s card fee.`;
}
