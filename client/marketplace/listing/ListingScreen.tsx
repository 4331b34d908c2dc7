import { useState } from 'react';
import { Link, useNavigate, useParams } from 'react-router';
import { friendlyError } from '../../core/connection';
import { useAuth } from '../../core/identity';
import { useI18n } from '../../core/i18n';
import { BackButton, LoadingScreen } from '../../core/pieces';
import { Badge, Banner, Button, Card, Screen } from '../../core/ui';
import { textStyle, USER_TEXT } from '../../core/ui/textStyle';
import { listingFileUrl, useListing } from '../data/listings';
import { useSetListed } from '../data/myListings';
import { usePaymentsMode } from '../data/paymentsMode';
import { ownsListing, useBuyListing, useClaimFree, useMyPurchases } from '../data/purchases';
import { Cover } from '../shared/Cover';
import { openPaymentPage } from '../shared/marketplaceCall';
import { kindLabel, priceLabel, ratingText } from '../shared/rules';
import { ReportButton } from '../moderation/ReportButton';
import { ReviewsSection } from '../reviews/ReviewsSection';
import { TestModeBanner } from '../shared/TestModeBanner';
import type { Listing, ListingFile, Review } from '../shared/types';
import { FileRow } from './FileRow';
import { priceCard } from './priceCard';

/** "/listing/:id": a listing as its buyers, its seller and everyone else see it. */
export function ListingScreen() {
  const { id } = useParams();
  const { tr } = useI18n();
  const navigate = useNavigate();
  const detail = useListing(id);

  if (detail.isPending) return <LoadingScreen fallback="/market" />;
  if (!detail.data) {
    return (
      <Screen>
        <Banner
          tone="danger"
          title={detail.error ? tr(friendlyError(detail.error)) : tr('This resource isn’t available.')}
        />
        <div>
          <Button
            variant="secondary"
            label={tr('Back to resources')}
            onPress={() => void navigate('/market', { replace: true })}
          />
        </div>
      </Screen>
    );
  }
  return <ListingView listing={detail.data.listing} files={detail.data.files} reviews={detail.data.reviews} />;
}

function ListingView({ listing, files, reviews }: { listing: Listing; files: ListingFile[]; reviews: Review[] }) {
  const { tr, trn } = useI18n();
  const navigate = useNavigate();
  const userId = useAuth().user?.id;
  const purchases = useMyPurchases();
  const claim = useClaimFree();
  const buy = useBuyListing();
  const setListed = useSetListed();
  const [downloadError, setDownloadError] = useState<string | null>(null);
  const [busyFile, setBusyFile] = useState<string | null>(null);

  const owner = listing.seller_id === userId;
  const hasIt = ownsListing(purchases.data, listing.id);
  const paymentsOff = usePaymentsMode().data === 'off';
  const free = listing.price_cents === 0;
  const live = listing.status === 'published';
  const previews = files.filter((f) => f.is_preview);
  const mainFiles = files.filter((f) => !f.is_preview);
  const card = priceCard({
    owner,
    hasIt,
    priceCents: listing.price_cents,
    status: listing.status,
    mainFiles: mainFiles.length,
  });
  const canDownload = card.canDownload;
  const rating = ratingText(listing.rating_avg, listing.rating_count, trn);
  const sellerName = listing.seller_accounts?.display_name ?? tr('a teacher');
  const actionError = buy.error ?? claim.error;

  const download = async (file: ListingFile) => {
    setDownloadError(null);
    setBusyFile(file.id);
    try {
      if (!owner && !hasIt && free) await claim.mutateAsync(listing.id).catch(() => undefined);
      openPaymentPage(await listingFileUrl(file.storage_path));
    } catch {
      setDownloadError(tr('That file couldn’t be downloaded. Please try again.'));
    } finally {
      setBusyFile(null);
    }
  };

  return (
    <Screen>
      <div style={{ alignSelf: 'flex-start', marginInlineStart: -8 }}>
        <BackButton fallback="/market" />
      </div>
      <TestModeBanner />
      <Cover path={listing.cover_path} height={200} />
      <div style={{ display: 'flex', flexWrap: 'wrap', gap: 8 }}>
        <Badge label={kindLabel(listing.kind, tr)} />
        {listing.grade_bands.map((band) => (
          <Badge key={band} label={band} />
        ))}
      </div>
      <h1 {...USER_TEXT} style={{ margin: 0, ...textStyle('display', 'text') }}>
        {listing.title}
      </h1>
      <div style={{ display: 'flex', flexWrap: 'wrap', gap: 6, ...textStyle('body', 'textMuted') }}>
        <span>{tr('by')}</span>
        <Link
          to={`/seller/${listing.seller_id}`}
          style={{ color: 'var(--color-primary)', textDecoration: 'underline' }}
        >
          {sellerName}
        </Link>
        {listing.rating_count > 0 && <span>· {rating}</span>}
      </div>
      {owner && <OwnerBanner listing={listing} />}
      {!owner && hasIt && !live && (
        <Banner
          tone="info"
          title={tr('No longer listed')}
          body={tr('The seller took this off the marketplace. You can still download your copy.')}
        />
      )}

      <Card>
        <div style={{ display: 'flex', alignItems: 'center', gap: 12, flexWrap: 'wrap' }}>
          <span style={textStyle('title', 'text')}>{priceLabel(listing.price_cents, tr)}</span>
          {card.inLibraryBadge && <Badge label={tr('In your library')} tone="success" />}
        </div>
        {actionError && <Banner tone="danger" title={tr(friendlyError(actionError))} />}
        {card.offerClaim && (
          <div>
            <Button
              label={tr('Add to my library')}
              loading={claim.isPending}
              onPress={() => claim.mutate(listing.id)}
            />
          </div>
        )}
        {card.note !== null && <p style={{ margin: 0, ...textStyle('small', 'textMuted') }}>{tr(card.note)}</p>}
        {card.offerBuy && paymentsOff && (
          <p style={{ margin: 0, ...textStyle('small', 'textMuted') }}>
            {tr('Paid resources aren’t set up on this server.')}
          </p>
        )}
        {card.offerBuy && !paymentsOff && (
          <>
            <div>
              <Button
                size="lg"
                label={tr('Buy for {price}', { price: priceLabel(listing.price_cents, tr) })}
                loading={buy.isPending}
                onPress={() => buy.mutate(listing.id, { onSuccess: openPaymentPage })}
              />
            </div>
            <p style={{ margin: 0, ...textStyle('caption', 'textSubtle') }}>
              {tr(
                'Secure checkout by Stripe. Sales tax is added where required. Files appear in your library right after you pay.',
              )}
            </p>
          </>
        )}
      </Card>

      <h2 style={{ margin: 0, ...textStyle('heading', 'text') }}>{tr('About this resource')}</h2>
      <p {...USER_TEXT} style={{ margin: 0, whiteSpace: 'pre-wrap', ...textStyle('body', 'text') }}>
        {listing.description}
      </p>
      {listing.goal_areas.length > 0 && (
        <p style={{ margin: 0, ...textStyle('small', 'textMuted') }}>
          {tr('Goal areas: {areas}', { areas: listing.goal_areas.join(', ') })}
        </p>
      )}
      {downloadError && <Banner tone="danger" title={downloadError} />}
      {previews.length > 0 && (
        <Card>
          <h2 style={{ margin: 0, ...textStyle('heading', 'text') }}>{tr('Preview')}</h2>
          {previews.map((file) => (
            <FileRow
              key={file.id}
              file={file}
              canDownload
              busy={busyFile === file.id}
              onDownload={() => void download(file)}
            />
          ))}
        </Card>
      )}
      {mainFiles.length > 0 && (
        <Card>
          <h2 style={{ margin: 0, ...textStyle('heading', 'text') }}>
            {canDownload ? tr('Files') : tr('What’s included')}
          </h2>
          {mainFiles.map((file) => (
            <FileRow
              key={file.id}
              file={file}
              canDownload={canDownload}
              busy={busyFile === file.id}
              onDownload={() => void download(file)}
            />
          ))}
        </Card>
      )}
      {owner && (
        <div style={{ display: 'flex', flexWrap: 'wrap', gap: 8 }}>
          <Button
            variant="secondary"
            label={tr('Edit listing')}
            onPress={() => void navigate(`/listing/edit?id=${listing.id}`)}
          />
          {live && (
            <Button
              variant="ghost"
              label={tr('Take off the marketplace')}
              loading={setListed.isPending}
              onPress={() => setListed.mutate({ id: listing.id, listed: false })}
            />
          )}
        </div>
      )}
      {owner && setListed.error && <Banner tone="danger" title={friendlyError(setListed.error)} />}
      <ReviewsSection listingId={listing.id} reviews={reviews} canReview={!owner && hasIt} userId={userId} />
      {!owner && <ReportButton targetType="listing" targetId={listing.id} what="resource" />}
    </Screen>
  );
}

function OwnerBanner({ listing }: { listing: Listing }) {
  const { tr } = useI18n();
  if (listing.status === 'published') return null;
  if (listing.status === 'removed') {
    return (
      <Banner
        tone="danger"
        title={tr('Not approved')}
        body={listing.review_note ?? tr('This listing didn’t pass review.')}
      />
    );
  }
  if (listing.status === 'pending_review') {
    return (
      <Banner
        tone="info"
        title={tr('Waiting for review')}
        body={tr('Only you can see this until Velmora approves it.')}
      />
    );
  }
  return (
    <Banner
      tone="info"
      title={tr('Not listed')}
      body={tr('Only you and people who already have it can see this listing.')}
    />
  );
}
