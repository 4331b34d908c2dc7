import { useNavigate } from 'react-router';
import { useI18n } from '../../core/i18n';
import { Badge, PressableCard } from '../../core/ui';
import { textStyle, USER_TEXT } from '../../core/ui/textStyle';
import { Cover } from './Cover';
import { kindLabel, priceLabel, ratingText } from './rules';
import type { Listing } from './types';

export function ListingCard({ listing }: { listing: Listing }) {
  const { tr, trn } = useI18n();
  const navigate = useNavigate();
  const price = priceLabel(listing.price_cents, tr);
  const rating = ratingText(listing.rating_avg, listing.rating_count, trn);
  const caption = tr('{kind} · by {name}', {
    kind: kindLabel(listing.kind, tr),
    name: listing.seller_accounts?.display_name ?? tr('a teacher'),
  });
  const captionLine = listing.rating_count ? `${caption} · ${rating}` : caption;
  // The name starts with the title and price, then holds every other visible text in page order,
  // so what a speech user reads off the card is part of its name.
  const label = [listing.title, price, listing.description, captionLine].join(', ');
  return (
    <PressableCard accessibilityLabel={label} onPress={() => void navigate(`/listing/${listing.id}`)} padding="lg">
      <Cover path={listing.cover_path} height={140} />
      <div style={{ display: 'flex', alignItems: 'flex-start', gap: 8 }}>
        <span {...USER_TEXT} style={{ flex: 1, minWidth: 0, ...textStyle('heading', 'text') }}>
          {listing.title}
        </span>{' '}
        <Badge label={price} tone={listing.price_cents === 0 ? 'success' : 'primary'} />
      </div>{' '}
      <span
        {...USER_TEXT}
        style={{
          ...textStyle('small', 'textMuted'),
          display: '-webkit-box',
          WebkitLineClamp: 3,
          WebkitBoxOrient: 'vertical',
          overflow: 'hidden',
        }}
      >
        {listing.description}
      </span>{' '}
      <span style={textStyle('caption', 'textSubtle')}>{captionLine}</span>
    </PressableCard>
  );
}
