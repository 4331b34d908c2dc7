import { useParams } from 'react-router';
import { friendlyError } from '../../core/connection';
import { useI18n } from '../../core/i18n';
import { BackButton, LoadingScreen, Store } from '../../core/pieces';
import { Avatar, Banner, EmptyState, Screen, SkeletonCards } from '../../core/ui';
import { textStyle, USER_TEXT } from '../../core/ui/textStyle';
import { useListings } from '../data/listings';
import { useSellerProfile } from '../data/seller';
import { ListingCard } from '../shared/ListingCard';
import { TestModeBanner } from '../shared/TestModeBanner';

// The public seller page shows its texts as written, in English.

/** "/seller/:id": a seller's public page and their published listings. */
export function SellerScreen() {
  const { id } = useParams();
  const { lang } = useI18n();
  const profile = useSellerProfile(id);
  const listings = useListings({ search: '', kind: 'all', price: 'all', sort: 'new', sellerId: id });

  if (profile.isPending) return <LoadingScreen fallback="/market" />;
  const seller = profile.data;
  return (
    <Screen>
      <div style={{ alignSelf: 'flex-start', marginInlineStart: -8 }}>
        <BackButton fallback="/market" />
      </div>
      <TestModeBanner />
      {!seller ? (
        <Banner
          tone="danger"
          title={profile.error ? friendlyError(profile.error) : 'This seller isn’t on Velmora anymore.'}
        />
      ) : (
        <>
          <div style={{ display: 'flex', alignItems: 'center', gap: 16 }}>
            <Avatar name={seller.display_name} size={56} />
            <div style={{ display: 'flex', flexDirection: 'column', gap: 4 }}>
              <h1 {...USER_TEXT} style={{ margin: 0, ...textStyle('display', 'text') }}>
                {seller.display_name}
              </h1>
              <span style={textStyle('small', 'textMuted')}>
                Selling on Velmora since{' '}
                {new Date(seller.created_at).toLocaleDateString(lang, { month: 'long', year: 'numeric' })}
              </span>
            </div>
          </div>
          {seller.bio && (
            <p {...USER_TEXT} style={{ margin: 0, whiteSpace: 'pre-wrap', ...textStyle('body', 'text') }}>
              {seller.bio}
            </p>
          )}
          <h2 style={{ margin: 0, ...textStyle('title', 'text') }}>Resources</h2>
          {listings.isPending ? (
            <SkeletonCards count={1} />
          ) : listings.isError ? (
            <Banner tone="danger" title={friendlyError(listings.error)} />
          ) : listings.data.length === 0 ? (
            <EmptyState icon={<Store size={32} />} title="No resources yet" body="Check back soon." />
          ) : (
            <div style={{ display: 'grid', gridTemplateColumns: 'repeat(auto-fill, minmax(260px, 1fr))', gap: 16 }}>
              {listings.data.map((listing) => (
                <ListingCard key={listing.id} listing={listing} />
              ))}
            </div>
          )}
        </>
      )}
    </Screen>
  );
}
