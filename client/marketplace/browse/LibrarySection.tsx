import { useNavigate } from 'react-router';
import { friendlyError } from '../../core/connection';
import { shortDate, useI18n } from '../../core/i18n';
import { Store } from '../../core/pieces';
import { Banner, EmptyState, PressableCard, SkeletonList } from '../../core/ui';
import { textStyle, USER_TEXT } from '../../core/ui/textStyle';
import { useMyPurchases } from '../data/purchases';
import { Cover } from '../shared/Cover';

/** My library: what the user bought or added, newest first. */
export function LibrarySection() {
  const { tr } = useI18n();
  const navigate = useNavigate();
  const purchases = useMyPurchases();
  if (purchases.isPending) return <SkeletonList rows={3} />;
  if (purchases.isError) return <Banner tone="danger" title={tr(friendlyError(purchases.error))} />;
  const owned = purchases.data.filter((p) => p.listings);
  if (owned.length === 0) {
    return (
      <EmptyState
        icon={<Store size={32} />}
        title={tr('Your library is empty')}
        body={tr('Resources you buy or download appear here, ready any time.')}
      />
    );
  }
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 12 }}>
      {owned.map((purchase) => {
        const listing = purchase.listings!;
        const values = {
          date: shortDate(purchase.created_at),
          name: listing.seller_accounts?.display_name ?? tr('a teacher'),
        };
        let caption =
          purchase.amount_cents !== 0
            ? tr('Purchased {date} · by {name}', values)
            : tr('Added {date} · by {name}', values);
        if (listing.status !== 'published') caption += ` · ${tr('no longer listed')}`;
        if (purchase.status === 'checking' || purchase.status === 'disputed')
          caption += ` · ${tr('Payment being checked')}`;
        if (purchase.status === 'refunded') caption += ` · ${tr('Refunded')}`;
        return (
          <PressableCard
            key={purchase.id}
            padding="md"
            // The name holds the row's visible texts too, so what a speech user reads off it works.
            accessibilityLabel={`${tr('Open {title}', { title: listing.title })}, ${caption}`}
            onPress={() => void navigate(`/listing/${listing.id}`)}
          >
            <div style={{ display: 'flex', gap: 12, alignItems: 'center' }}>
              <Cover path={listing.cover_path} width={88} height={66} radius={8} />
              <div style={{ display: 'flex', flexDirection: 'column', gap: 4, minWidth: 0 }}>
                <span {...USER_TEXT} style={textStyle('heading', 'text')}>
                  {listing.title}
                </span>{' '}
                <span style={textStyle('caption', 'textSubtle')}>{caption}</span>
              </div>
            </div>
          </PressableCard>
        );
      })}
    </div>
  );
}
