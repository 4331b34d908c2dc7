import { useEffect, useState } from 'react';
import { useNavigate } from 'react-router';
import { friendlyError } from '../../core/connection';
import { useAuth } from '../../core/identity';
import { Plus, Store } from '../../core/pieces';
import {
  Badge,
  Banner,
  Button,
  Card,
  CardHeader,
  PressableCard,
  SectionHeader,
  SkeletonCards,
  SkeletonList,
  TextField,
} from '../../core/ui';
import { textStyle, USER_TEXT } from '../../core/ui/textStyle';
import { useMyListings } from '../data/myListings';
import { useMySales } from '../data/purchases';
import {
  useCreateSeller,
  useRefreshSeller,
  useSellerAccount,
  useSellerDashboard,
  useSellerOnboarding,
  useSellerPayouts,
  useUpdateSellerProfile,
} from '../data/seller';
import { usePaymentsMode } from '../data/paymentsMode';
import { openPaymentPage } from '../shared/marketplaceCall';
import { earningsLine, money, PAYMENTS_OFF, statusBadge } from '../shared/rules';
import type { SellerAccount } from '../shared/types';

// The selling screens are staff tools; their texts are shown as written, in English.

/** Sell: the seller profile, payouts, earnings and the seller's own listings. */
export function SellSection({ sellerParam }: { sellerParam: string | null }) {
  const account = useSellerAccount();
  const payouts = useSellerPayouts();
  const paymentsOff = usePaymentsMode().data === 'off';
  const create = useCreateSeller();
  const onboarding = useSellerOnboarding();
  const dashboard = useSellerDashboard();
  const refresh = useRefreshSeller();
  const [name, setName] = useState('');
  const seller = account.data ?? null;
  const stripeId = payouts.data?.provider_account_id ?? null;
  const chargesEnabled = seller?.can_charge ?? false;
  const refreshSeller = refresh.mutate;

  // Coming back from payout setup (or still waiting for it), ask the server for the news.
  useEffect(() => {
    if (stripeId && !paymentsOff && (sellerParam !== null || !chargesEnabled)) refreshSeller();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [sellerParam, stripeId, paymentsOff, refreshSeller]);

  if (account.isPending) return <SkeletonCards count={1} media={false} />;
  const failure = create.error ?? onboarding.error ?? dashboard.error ?? refresh.error ?? account.error;
  const errorBanner = failure ? <Banner tone="danger" title={friendlyError(failure)} /> : null;

  if (!seller) {
    return (
      <Card>
        <CardHeader
          icon={<Store size={20} />}
          title="Share or sell your resources"
          subtitle="Post free resources right away. To sell, you’ll connect a Stripe account so payouts go straight to you. Velmora keeps 15% of each sale, and Stripe’s card fee (2.9% + 30¢) comes out of the rest."
        />
        <p style={{ margin: 0, ...textStyle('small', 'textMuted') }}>
          Never include student names, photos or details. Every listing is reviewed before it goes live.
        </p>
        {errorBanner}
        <TextField
          label="Seller name"
          placeholder="Ms. Lopez’s Resource Room"
          hint="Shown on your listings."
          value={name}
          maxLength={80}
          onChangeText={setName}
        />
        <div>
          <Button
            label="Create seller profile"
            loading={create.isPending}
            disabled={name.trim().length < 2}
            onPress={() => create.mutate({ displayName: name })}
          />
        </div>
        <p style={{ margin: 0, ...textStyle('caption', 'textSubtle') }}>
          By creating a profile you agree to the marketplace terms in our Terms of Service.
        </p>
      </Card>
    );
  }

  const openWith = (mutation: typeof onboarding) => mutation.mutate(undefined, { onSuccess: openPaymentPage });

  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 16 }}>
      {errorBanner}
      <Card>
        <CardHeader
          icon={<Store size={20} />}
          title={seller.display_name}
          action={
            <Badge
              label={chargesEnabled ? 'Can sell' : 'Free listings only'}
              tone={chargesEnabled ? 'success' : 'neutral'}
            />
          }
        />
        <ProfileEditor account={seller} />
        {paymentsOff ? (
          <p style={{ margin: 0, ...textStyle('small', 'textMuted') }}>{PAYMENTS_OFF} You can share free resources.</p>
        ) : chargesEnabled ? (
          <>
            <Earnings />
            <div>
              <Button
                variant="secondary"
                size="sm"
                label="Earnings, payouts and tax forms"
                loading={dashboard.isPending}
                onPress={() => openWith(dashboard)}
              />
            </div>
          </>
        ) : (
          <>
            <p style={{ margin: 0, ...textStyle('small', 'textMuted') }}>
              To sell paid resources, connect a Stripe account for payouts. Stripe handles your identity check, bank
              details and tax forms.
            </p>
            <div>
              <Button
                size="sm"
                label={stripeId ? 'Finish payout setup' : 'Set up payouts with Stripe'}
                loading={onboarding.isPending}
                onPress={() => openWith(onboarding)}
              />
            </div>
          </>
        )}
      </Card>
      <MyListings />
    </div>
  );
}

function Earnings() {
  const sales = useMySales();
  return <p style={{ margin: 0, ...textStyle('small', 'textMuted') }}>{earningsLine(sales.data ?? [])}</p>;
}

function ProfileEditor({ account }: { account: SellerAccount }) {
  const navigate = useNavigate();
  const userId = useAuth().user?.id;
  const save = useUpdateSellerProfile();
  const [open, setOpen] = useState(false);
  const [name, setName] = useState(account.display_name);
  const [bio, setBio] = useState(account.bio ?? '');
  if (!open) {
    return (
      <div style={{ display: 'flex', flexWrap: 'wrap', gap: 8 }}>
        <Button variant="ghost" size="sm" label="Edit profile" onPress={() => setOpen(true)} />
        <Button variant="ghost" size="sm" label="View public page" onPress={() => void navigate(`/seller/${userId}`)} />
      </div>
    );
  }
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 12 }}>
      <TextField label="Seller name" value={name} maxLength={80} onChangeText={setName} />
      <TextField
        label="About you (optional)"
        multiline
        value={bio}
        maxLength={600}
        hint="Your teaching background and what you make. No student details."
        onChangeText={setBio}
      />
      {save.error && <Banner tone="danger" title={friendlyError(save.error)} />}
      <div style={{ display: 'flex', flexWrap: 'wrap', gap: 8 }}>
        <Button
          size="sm"
          label="Save profile"
          disabled={name.trim().length < 2}
          loading={save.isPending}
          onPress={() => save.mutate({ displayName: name, bio }, { onSuccess: () => setOpen(false) })}
        />
        <Button variant="ghost" size="sm" label="Cancel" onPress={() => setOpen(false)} />
      </div>
    </div>
  );
}

function MyListings() {
  const navigate = useNavigate();
  const listings = useMyListings();
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 12 }}>
      <SectionHeader
        title="Your listings"
        action={
          <Button
            size="sm"
            label="New listing"
            icon={<Plus size={16} />}
            onPress={() => void navigate('/listing/edit')}
          />
        }
      />
      {listings.isPending ? (
        <SkeletonList rows={2} avatar={false} />
      ) : listings.isError ? (
        <Banner tone="danger" title={friendlyError(listings.error)} />
      ) : listings.data.length === 0 ? (
        <p style={{ margin: 0, ...textStyle('small', 'textMuted') }}>You haven’t made any listings yet.</p>
      ) : (
        listings.data.map((listing) => {
          const badge = statusBadge(listing.status, listing.published_at);
          const free = listing.price_cents === 0;
          const n = listing.sales_count;
          const unit = free ? (n === 1 ? 'download' : 'downloads') : n === 1 ? 'sale' : 'sales';
          return (
            <PressableCard
              key={listing.id}
              padding="lg"
              accessibilityLabel={`Edit ${listing.title}`}
              onPress={() => void navigate(`/listing/edit?id=${listing.id}`)}
            >
              <div style={{ display: 'flex', alignItems: 'center', gap: 8 }}>
                <span {...USER_TEXT} style={{ flex: 1, minWidth: 0, ...textStyle('bodyStrong', 'text') }}>
                  {listing.title}
                </span>
                <Badge label={badge.label} tone={badge.tone} />
              </div>
              <span style={textStyle('caption', 'textSubtle')}>
                {free ? 'Free' : money(listing.price_cents)} · {n} {unit}
              </span>
              {listing.status === 'removed' && listing.review_note && (
                <span style={textStyle('small', 'danger')}>{listing.review_note}</span>
              )}
            </PressableCard>
          );
        })
      )}
    </div>
  );
}
