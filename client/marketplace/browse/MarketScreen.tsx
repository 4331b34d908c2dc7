import { useEffect, useState } from 'react';
import { useNavigate, useSearchParams } from 'react-router';
import { useMe } from '../../core/identity';
import { useI18n } from '../../core/i18n';
import { Banner, PageHeader, Screen, SegmentedControl } from '../../core/ui';
import { CommunityFeed } from '../../communication';
import { useIsModerator } from '../moderation/moderationData';
import { SellSection } from '../sell/SellSection';
import { TestModeBanner } from '../shared/TestModeBanner';
import { BrowseSection } from './BrowseSection';
import { LibrarySection } from './LibrarySection';

type Section = 'browse' | 'library' | 'sell' | 'community';

function sectionFrom(params: URLSearchParams): Section {
  if (params.get('tab') === 'community') return 'community';
  if (params.get('seller') !== null) return 'sell';
  if (params.get('purchased') !== null) return 'library';
  return 'browse';
}

/** "/market": Browse, My library, for staff Sell, and the Community board. */
export function MarketScreen() {
  const { tr } = useI18n();
  const navigate = useNavigate();
  const [params] = useSearchParams();
  const staff = useMe().data?.isStaff ?? false;
  const moderator = useIsModerator().data === true;
  const [section, setSection] = useState<Section>(() => sectionFrom(params));
  const tab = params.get('tab');
  const seller = params.get('seller');
  const purchased = params.get('purchased');
  const listing = params.get('listing');

  useEffect(() => {
    if (tab === 'community') setSection('community');
  }, [tab]);
  // The link only names a listing to open, so it gives its place in history to the listing: Back
  // then leaves the listing instead of landing here and being sent to it again.
  useEffect(() => {
    if (listing) void navigate(`/listing/${listing}`, { replace: true });
  }, [listing, navigate]);

  const options = [
    { value: 'browse' as const, label: tr('Browse') },
    { value: 'library' as const, label: tr('My library') },
    ...(staff ? [{ value: 'sell' as const, label: tr('Sell') }] : []),
    { value: 'community' as const, label: tr('Community') },
  ];

  return (
    <Screen>
      <PageHeader
        title={staff ? tr('Marketplace') : tr('Resources')}
        subtitle={tr('Teacher-made materials for classrooms and families. Free and paid, checked for student privacy.')}
      />
      <TestModeBanner />
      <SegmentedControl<Section> label={tr('Section')} options={options} value={section} onChange={setSection} />
      {seller === 'submitted' && (
        <Banner
          tone="success"
          title={tr('Sent for review')}
          body={tr('We’ll check it for student information before it goes live.')}
        />
      )}
      {seller === 'deleted' && <Banner tone="success" title={tr('Listing deleted')} />}
      {purchased !== null && <Banner tone="success" title={tr('Thanks for your purchase! It’s in your library.')} />}
      {section === 'browse' && <BrowseSection moderator={moderator} />}
      {section === 'library' && <LibrarySection />}
      {section === 'sell' && staff && <SellSection sellerParam={seller} />}
      {section === 'community' && <CommunityFeed />}
    </Screen>
  );
}
